proc main {} {
    set n 15000000
    set steps 0
    while {$n > 0} {
        incr n -3
        incr steps
    }
    puts $steps
}
main
