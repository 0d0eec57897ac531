proc main {} {
    set r 1000
    set rr [expr {$r * $r}]
    set count 0
    set x 0
    while {$x < $r} {
        set y 0
        while {$y < $r} {
            if {$x * $x + $y * $y < $rr} {
                incr count
            }
            incr y
        }
        incr x
    }
    puts $count
}
main
