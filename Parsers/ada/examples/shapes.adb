--  The body of package Shapes. The last statement of Grow is broken on
--  purpose, so that a request that routes messages (-E in the project
--  description) shows the syntax error and the repair.
package body Shapes is
   function Area (C : Circle) return Float is
   begin
      return Pi * C.Radius * C.Radius;
   end Area;

   procedure Grow (C : in out Circle; By : Float := 1.0) is
   begin
      C.Radius := C.Radius + By;
      C.Radius := C.Radius * ;
   end Grow;
end Shapes;
