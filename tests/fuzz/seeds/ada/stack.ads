generic
   type Item is private;
   Size : Positive := 10;
package Stack is
   type Depth is range 0 .. 100;
   type Store is array (1 .. Size) of Item;
   Empty : exception;
   procedure Push (X : in Item);
   function Pop return Item;
private
   Top : Natural := 0;
end Stack;
