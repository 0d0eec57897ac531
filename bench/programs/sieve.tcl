proc main {} {
    set limit 200000
    set flags [lrepeat $limit 1]
    set count 0
    set i 2
    while {$i < $limit} {
        if {[lindex $flags $i]} {
            incr count
            set j [expr {$i * $i}]
            while {$j < $limit} {
                lset flags $j 0
                incr j $i
            }
        }
        incr i
    }
    puts $count
}
main
