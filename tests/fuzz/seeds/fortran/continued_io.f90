implicit character (q)
character*8 line
x = 12&
&H hello
call p(z'1F&
! c
&FF', 3&
&_8, b"10&
  &1")
open (10, iostat=ios, iomsg=msg)
inquire (unit=10, exist=ex, name=nm)
write (line, *) x
read (line, *, size=n) q1
contains
character(len=5) function f(c)
f = c()
end function
end
