proc main {} {
    set total 0
    set round 0
    while {$round < 1500} {
        set s ""
        set k 0
        while {$k < 800} {
            append s $k ,
            incr k
        }
        incr total [string length $s]
        incr round
    }
    puts $total
}
main
