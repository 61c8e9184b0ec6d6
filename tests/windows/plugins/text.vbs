' Creates plug-ins by programmatic identifier, as a scripting client does, and checks that Text gives
' the expected caption twice. Arguments: pairs of identifier and caption (passed on the command line,
' since this script engine cannot build non-Latin text from character codes). The exit status is the
' number of failures; a script error also ends cscript with status 0, so the last line printed,
' "passed N" with N the number of pairs, is what tells that every check ran.
Option Explicit
On Error Resume Next
Dim failures, passed, i
failures = 0
passed = 0

Sub Check(progId, expected)
    Dim data, call_, text
    On Error Resume Next
    Err.Clear
    Set data = CreateObject(progId)
    If Err.Number <> 0 Then
        WScript.Echo progId & ": cannot create (" & Hex(Err.Number) & ")"
        failures = failures + 1
        Exit Sub
    End If
    For call_ = 1 To 2
        text = data.Text
        If Err.Number <> 0 Then
            WScript.Echo progId & ": Text failed (" & Hex(Err.Number) & ")"
            failures = failures + 1
            Exit Sub
        End If
        If text <> expected Then
            WScript.Echo progId & ": Text is not the caption"
            failures = failures + 1
            Exit Sub
        End If
    Next
    passed = passed + 1
End Sub

For i = 0 To WScript.Arguments.Count - 2 Step 2
    Check WScript.Arguments(i), WScript.Arguments(i + 1)
Next
If failures = 0 Then WScript.Echo "passed " & passed
WScript.Quit failures
