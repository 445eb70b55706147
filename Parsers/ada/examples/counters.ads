--  An Ada package whose body (counters.adb) has a statement part.
package Counters is
   Count : Integer := 0;
   procedure Bump;
end Counters;
