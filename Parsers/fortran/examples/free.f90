! A free-form sample: a module with a derived type and a function, and a
! subroutine. Its last assignment is broken on purpose, so that a request
! that routes messages (-E) shows the syntax error and the repair.
module geometry
  implicit none
  type circle
    real :: radius
  end type circle
contains
  real function area(c)
    type(circle), intent(in) :: c
    area = 3.14159 * c%radius**2
  end function area
end module geometry

subroutine report(total, count)
  real, intent(in) :: total
  integer, intent(in) :: count
  real :: mean
  mean = total / count
  print *, 'mean', mean
  mean = (mean +
end subroutine report
