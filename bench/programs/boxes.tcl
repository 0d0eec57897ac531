oo::class create Box {
    variable w h
    constructor {} {
        set w 1
        set h 2
    }
    method grow {by} {
        set w [expr {$w + $by}]
        return [expr {$w * $h}]
    }
}
proc main {} {
    set total 0
    set i 0
    while {$i < 150000} {
        set b [Box new]
        incr total [$b grow $i]
        $b destroy
        incr i
    }
    puts $total
}
main
