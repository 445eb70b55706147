C     A fixed-form sample with statement labels, arrays and an intrinsic
C     function: the labels are records of their own, and the
C     cross-reference file names their uses and the call of MAX.
      SUBROUTINE CLIP(N, X, Z)
      INTEGER N, I
      REAL X(N)
      COMPLEX Z(N,N)
      DO 10 I = 1, N
         X(I) = MAX(X(I), 0.0)
   10 CONTINUE
      IF (N .GT. 1) GO TO 20
      Z(1,1) = (0.0, 0.0)
   20 RETURN
      END
