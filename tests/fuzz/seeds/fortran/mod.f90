module m
  implicit none
  type :: point
    real :: x, y
  end type point
  interface norm
    module procedure pnorm
  end interface
contains
  real function pnorm(p)
    type(point), intent(in) :: p
    pnorm = sqrt(p%x**2 + p%y**2)
  end function pnorm
end module m
program main
  use m
  type(point) :: q
  q = point(3.0, 4.0)
  call show(norm(q))
contains
  subroutine show(v)
    real, intent(in) :: v
    print *, v
  end subroutine show
end program main
