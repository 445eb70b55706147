C     A fixed-form sample: a main program, a subroutine and a function
C     that share a common block.
      PROGRAM SHAPES
      INTEGER N
      REAL TOTAL, AREA
      COMMON /STATS/ N, TOTAL
      N = 3
      TOTAL = AREA(2.0)
      CALL REPORT
      END

      SUBROUTINE REPORT
      INTEGER N
      REAL TOTAL
      COMMON /STATS/ N, TOTAL
      PRINT *, 'SHAPES', N, 'TOTAL', TOTAL
      END

      REAL FUNCTION AREA(R)
      REAL R
      AREA = 3.14159 * R * R
      END
