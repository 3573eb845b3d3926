Function Main()
  Dim t, n, d
  t = Trim("  abc  ") & LTrim(" x") & RTrim("y ") & UCase("mIx") & LCase("MiX") & Left("hello", 2) & Right("hello", 3) & Mid("hello", 2, 2)
  t = t & InStr(1, "abcabc", "c") & InStrRev("abcabc", "b") & Replace("a-b-c", "-", "+") & Space(2) & String(3, "z") & StrReverse("abc")
  t = t & Len(t) & Asc("A") & Chr(66) & ChrW(8364) & AscW("x") & Split("a,b,c", ",")(1) & Join(Array(1, 2), "|")
  n = CInt("12") + CLng("70000") + CDbl("1.5") + CSng(2.5) + CByte(200) + CCur("1.2345") + Int(-2.5) + Fix(-2.5) + Abs(-3) + Sgn(-2) + Sqr(16) + Round(2.345, 2)
  n = n + Hex(255) + Oct(8) + &hFF + &o17 + &hFFFF& + 1E3 + .5
  t = t & FormatNumber(1234.5678, 2) & FormatCurrency(3) & FormatPercent(0.25) & IsNumeric("1,5") & IsDate("31.01.2003") & IsEmpty(d) & IsNull(Null)
  d = DateSerial(50, 2, 1) + TimeSerial(10, 30, 0)
  t = t & Year(d) & Month(d) & Day(d) & Hour(d) & Minute(d) & Second(d) & Weekday(d) & DateAdd("d", 1, d) & DateDiff("d", d, Now) & DatePart("m", d) & CDate("2003-01-31") & Date & Time & Timer
  t = t & MonthName(2) & WeekdayName(3) & CBool("True") & (1 < 2) Xor (2 < 1) & (Not 5) & (3 Eqv 5) & (3 Imp 0) & ("a" = "A") & StrComp("a", "B", 1)
  t = t & LBound(Array()) & UBound(Split("")) & Filter(Array("ab", "cd"), "a")(0) & CStr(Null & "") & Eval
  Main = t & n
End Function
