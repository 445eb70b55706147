with Lib; use Lib;
with Ada.Text_IO; use Ada.Text_IO;
package body Shapes is
   type Kind is (Circle, Square);
   type Shape (K : Kind) is tagged record
      case K is
         when Circle => R : Float;
         when Square => S : Float;
      end case;
   end record;
   function Area (X : Shape) return Float is
   begin
      if X.K = Circle then
         return 3.14 * X.R ** 2;
      end if;
      return X.S * X.S;
   end Area;
   task type Worker is
      entry Start (N : Integer);
   end Worker;
   task body Worker is
   begin
      accept Start (N : Integer) do
         Put_Line (Integer'Image (N));
      end Start;
   end Worker;
begin
   Put (Zero);
   Lib.Put (Lib.Count'Last);
end Shapes;
