Dim sh, fso, p
Set sh = CreateObject("WScript.Shell")
bias = sh.RegRead("HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\TimeZoneInformation\ActiveTimeBias")
Set fso = CreateObject("Scripting.FileSystemObject")
Set p = CreateObject("DTS.Package")
Set p = Nothing
If p Is Nothing Then x = 1
