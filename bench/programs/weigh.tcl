proc weigh {sum value factor} {
    return [expr {$sum + $value * $factor}]
}
proc main {} {
    set total 0
    set i 0
    while {$i < 500000} {
        incr i
        set total [weigh $total $i 3]
    }
    puts $total
}
main
