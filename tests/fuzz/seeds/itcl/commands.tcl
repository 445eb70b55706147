# Commands whose words hold scripts, and reads and writes of variables.
proc p {a {b {x y}} args} {
    global g
    variable nv
    upvar 1 $a local
    set x [lindex $args 0]
    if {$x > 0} {
        call1 $x
    } elseif {$b eq "y"} then {
        call2
    } else {
        call3
    }
    while {[more]} { incr n }
    for {set i 0} {$i < 3} {incr i} { lappend l $i }
    foreach {k v} $pairs w $other { set m($k) $v }
    switch -exact -- $x {
        a { one }
        b -
        c { two }
        default { three }
    }
    switch $x a {four} b "five \$y"
    catch {risky} err
    eval {} {inner1 $x}
    eval inner2 $x \; inner3
    after 100 {tick}
    after idle update {} {idle2}
    namespace eval ns {set z 1} {; inner4}
    namespace inscope ::ns {inner5}
    regexp -nocase -- {a(b)} $s whole sub
    regsub -all {x} $s {y} out
    scan $s %d%d n1 n2
    gets $f line
    trace variable g w {cb}
    unset m(1) l
    array set arr {}
    info exists arr(x)
    time {work} 10
    bind .w <Key> {key %K}
    wm protocol . WM_DELETE_WINDOW {quit}
    exec -keepnewline -- ls
    checkbutton .c -variable st(on) -textvariable tv -command {doit 1}
    return -code error -errorinfo info $x
}
namespace eval ::geo {
    variable count 0
    proc area {r} { return [expr {3.14 * $r * $r}] }
}
set top 1
::geo::area 2
Obj::step 1
