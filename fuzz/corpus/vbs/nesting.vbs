x = ((((((((((1))))))))))
If x Then
 If x Then
  If x Then y = 1 Else y = 2
 End If
End If
Function F(n)
  If n > 0 Then F = F(n - 1) + 1 Else F = 0
End Function
z = F(F(F(3)))
