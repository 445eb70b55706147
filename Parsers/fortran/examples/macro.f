C     A fixed-form sample that declares its function with the preprocessor
C     macro REAL_T: the source filter's rule file real_t.rules reads the
C     macro as the type it stands for.
      REAL_T FUNCTION AREA(R)
      REAL_T R
      AREA = 3.14159 * R * R
      END
