--  A package body with declarations, a procedure and a statement part
--  (after BEGIN), each of which uses Count.
package body Counters is
   Step : Integer := Count + 1;
   procedure Bump is
   begin
      Count := Count + Step;
   end Bump;
begin
   Count := 10;
end Counters;
