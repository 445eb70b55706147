# A sample module for the quarnpython demo.
import os.path
from collections import OrderedDict

VERSION = "1.0"
_registry = OrderedDict()


class Shape(base.Drawable):
    """Something that can be drawn."""
    sides = 0

    def __init__(self, name, color="black", *points, **style):
        self.name = name
        self._color = color

    def area(self):
        return 0

    def _describe(self):
        # a protected helper
        return None


class Square(Shape):
    sides = 4

    def __init__(self, name, side):
        Shape.__init__(self, name)
        self.side = side

    def area(self):
        def squared(x):
            return x * x
        return squared(self.side)


def register(shape):
    _registry[shape.name] = shape
