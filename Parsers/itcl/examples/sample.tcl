# A Tcl sample: a namespace with a variable and a procedure, an [incr Tcl]
# class, and top-level code that uses both.
package require Itcl

namespace eval geometry {
    variable count 0
    proc area {r} {
        variable count
        incr count
        return [expr {3.14159 * $r * $r}]
    }
}

itcl::class Circle {
    public variable radius 1.0
    constructor {r} {
        set radius $r
    }
    method area {} {
        return [geometry::area $radius]
    }
    private method describe {} {
        puts "circle of radius $radius"
    }
}

proc main {} {
    set c [Circle #auto 2.0]
    puts [$c area]
}
main
