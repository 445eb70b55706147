--  An Ada sample: a package specification with a type, a constant and two
--  subprograms; its body is in shapes.adb.
package Shapes is
   type Circle is record
      Radius : Float := 1.0;
   end record;
   Pi : constant Float := 3.14159;
   function Area (C : Circle) return Float;
   procedure Grow (C : in out Circle; By : Float := 1.0);
end Shapes;
