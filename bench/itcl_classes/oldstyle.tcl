# Oldstyle: a class in the form of [incr Tcl] 1.x, before namespaces.

itcl_class OldCounter {
    inherit OldBase

    constructor {config} {
        set count $start
    }
    destructor {
        puts "counted $count"
    }

    method increment {{by 1}} {
        incr count $by
        return $count
    }
    method reset {} {
        set count $start
    }

    public start 0 {
        reset
    }
    public step 1
    protected count 0
    common total 0
}

proc oldcounter_demo {} {
    OldCounter c1 -start 5
    c1 increment
}
