Option Explicit
Const Limit = 5
Dim a(3), b, i, s, d
ReDim b(2)
ReDim Preserve b(4)
For i = 0 To UBound(a) Step 1
  a(i) = i * 2 ^ 2 Mod 7 \ 2
Next
For Each s In a
  d = d & CStr(s) & ","
Next
Do While i > 0
  i = i - 1
  If i = 2 Then Exit Do
Loop
Do
  i = i + 1
Loop Until i >= Limit
While i > 3
  i = i - 1
Wend
Select Case i
  Case 1, 2: s = "low"
  Case 3: s = "three"
  Case Else: s = "other"
End Select
Function Twice(ByVal x, ByRef y)
  y = y + 1
  Twice = x * 2
End Function
Sub Show(x)
  s = s & x
End Sub
Call Show(Twice(3, i))
Show -3 ^ 2
Function Main()
  On Error Resume Next
  Dim z
  z = 1 / 0
  If Err.Number <> 0 Then s = s & Err.Description
  Err.Clear
  On Error GoTo 0
  Main = Len(s) & Join(a, ";") & IsArray(b) & TypeName(Null) & VarType(Empty)
End Function
