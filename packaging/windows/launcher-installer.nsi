; The launcher's Windows installer: a per-user installation that needs no
; administrator rights, into the user's local programs folder, so that the
; game's default directory beside the launcher ("client") is writable.
;
; Built by the windows preset's target `installer` (cmake/windows_installer.cmake),
; which passes every !define below with -D.
;
; Switches (the launcher's own update starts it with "/P /R /UPDATE /ARGS …"):
;   /S          silent: no window at all
;   /P          passive: the progress page only, no questions
;   /R          start the launcher when done
;   /UPDATE     replace the program files of the installation the registry
;               names (the default folder when there is none)
;   /ARGS …     everything after it: the arguments to start the launcher with,
;               quoted by the launcher's rule (installer_args.cpp), read
;               back by the same rule (the system's CommandLineToArgvW) and
;               never taken for switches
; With SIGN_COMMAND defined (a signed release) the uninstaller is signed
; before it is packed and the installer once it is written: the command gets
; the file's path and signs it in place.
; The uninstaller leaves the game files and the player's data unless asked:
; it asks when it shows a window, and /REMOVEDATA asks for it when silent.
; Neither removes anything while Launcher.exe runs: the installer waits for
; it (an update's launcher ends on its own) and fails when it does not end;
; the uninstaller asks to close it, or fails when silent.
; A test build may define LAUNCHER_WAIT_STEPS (200 ms each, 150 by default)
; and RECORD_SWITCHES (the switches as read go to the file named by the
; environment variable ORLIX_INSTALLER_RECORD).

!ifndef VERSION | VERSION_NUMBERS | LAUNCHER_EXE | LOADER_DLL | RSYNC_DLL | RSYNC_NOTICE | ICON | OUTFILE
  !error "build with the target `installer`: it defines VERSION, VERSION_NUMBERS, LAUNCHER_EXE, LOADER_DLL, RSYNC_DLL, RSYNC_NOTICE, ICON and OUTFILE"
!endif
!ifndef LAUNCHER_WAIT_STEPS
  !define LAUNCHER_WAIT_STEPS 150
!endif

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; The packed files keep no times: the same files give the same installer.
SetDateSave off
; A program file that cannot be replaced ends the installation instead of
; being skipped: half an update is worse than none.
AllowSkipFiles off

!define PRODUCT "Orlix Launcher"
!define PUBLISHER "orlix"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"
; What the launcher keeps for the player: the web view's data folder (named by
; the application identifier) and the session in the Credential Manager.
!define PLAYER_DATA "$LOCALAPPDATA\com.orlix.launcher"
!define SESSION_CREDENTIAL "session.orlix-launcher"
; The Evergreen WebView2 Runtime's client key, where its installed version shows.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"

!include LogicLib.nsh
!include FileFunc.nsh
!include MUI2.nsh

Name "${PRODUCT}"
OutFile "${OUTFILE}"
!ifdef SIGN_COMMAND
  !uninstfinalize '${SIGN_COMMAND} "%1"' = 0
  !finalize '${SIGN_COMMAND} "%1"' = 0
!endif
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An existing installation is updated where it is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_NUMBERS}"
VIFileVersion "${VERSION_NUMBERS}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${PUBLISHER}"

Var Passive
Var Relaunch
Var Update
Var SilentSwitch
Var HasArgs
Var LauncherArgs
Var RemoveData

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!define MUI_FINISHPAGE_RUN "$INSTDIR\Launcher.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start ${PRODUCT}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

LangString LauncherStillRunning ${LANG_ENGLISH} "${PRODUCT} is still running, so the update could not be installed. Close ${PRODUCT} and start it again to retry the update."
LangString LauncherRunningUninstall ${LANG_ENGLISH} "${PRODUCT} is running. Close it, then choose Retry to uninstall it."
LangString NothingUninstalled ${LANG_ENGLISH} "${PRODUCT} is running: nothing was uninstalled."

; $R0 = 1 when the text $R1 holds the whole word $R2 (words are separated by
; blanks), else 0. The uninstaller's switches.
!macro HAS_WORD_FUNCTION PREFIX
Function ${PREFIX}HasWord
  StrCpy $R0 0
  StrCpy $R3 " $R1 "
  StrCpy $R4 " $R2 "
  StrLen $R5 $R4
  StrCpy $R6 0
  loop:
    StrCpy $R7 $R3 $R5 $R6
    StrCmp $R7 "" done
    StrCmp $R7 $R4 0 next
      StrCpy $R0 1
      Goto done
    next:
    IntOp $R6 $R6 + 1
    Goto loop
  done:
FunctionEnd
!macroend
!insertmacro HAS_WORD_FUNCTION "un."

!macro HAS_SWITCH TEXT SWITCH RESULT
  Push $R1
  Push $R2
  StrCpy $R1 "${TEXT}"
  StrCpy $R2 "${SWITCH}"
  !ifdef __UNINSTALL__
    Call un.HasWord
  !else
    Call HasWord
  !endif
  StrCpy ${RESULT} $R0
  Pop $R2
  Pop $R1
!macroend

; $R0 = the argument $R1 quoted by the launcher's rule (installer_args.cpp):
; enclosed in double quotes when empty or holding a blank, a tab or "/"; n
; backslashes before a double quote become 2n+1 and the quote; when enclosed,
; n backslashes at the end become 2n. So the launcher started again reads
; exactly the argument it was given.
Function QuoteArgument
  StrCpy $R0 ""
  StrCpy $R2 0 ; backslashes not yet written
  StrLen $R4 $R1
  StrCpy $R3 0 ; 1: enclosed
  ${If} $R4 == 0
    StrCpy $R3 1
  ${EndIf}
  StrCpy $R5 0
  ${DoWhile} $R5 < $R4
    StrCpy $R6 $R1 1 $R5
    ${If} $R6 == " "
    ${OrIf} $R6 == "$\t"
    ${OrIf} $R6 == "/"
      StrCpy $R3 1
    ${EndIf}
    IntOp $R5 $R5 + 1
  ${Loop}
  ${If} $R3 == 1
    StrCpy $R0 '"'
  ${EndIf}
  StrCpy $R5 0
  ${DoWhile} $R5 < $R4
    StrCpy $R6 $R1 1 $R5
    IntOp $R5 $R5 + 1
    ${If} $R6 == "\"
      IntOp $R2 $R2 + 1
      ${Continue}
    ${EndIf}
    ${If} $R6 == '"'
      IntOp $R2 $R2 * 2
      IntOp $R2 $R2 + 1
    ${EndIf}
    ${DoWhile} $R2 > 0
      StrCpy $R0 "$R0\"
      IntOp $R2 $R2 - 1
    ${Loop}
    StrCpy $R0 "$R0$R6"
  ${Loop}
  ${If} $R3 == 1
    IntOp $R2 $R2 * 2
  ${EndIf}
  ${DoWhile} $R2 > 0
    StrCpy $R0 "$R0\"
    IntOp $R2 $R2 - 1
  ${Loop}
  ${If} $R3 == 1
    StrCpy $R0 '$R0"'
  ${EndIf}
FunctionEnd

; Reads the command line as the launcher wrote it, split by the rule its
; quoting inverts (the system's CommandLineToArgvW): the switches before the
; argument /ARGS, compared exactly, set $SilentSwitch, $Passive, $Relaunch
; and $Update; the arguments after it, quoted again by the launcher's rule,
; go to $LauncherArgs. The process's own command line is read, whole, since
; the installer's start-up cuts its copy at a "/D=" wherever it stands.
Function ReadCommandLine
  StrCpy $SilentSwitch 0
  StrCpy $Passive 0
  StrCpy $Relaunch 0
  StrCpy $Update 0
  StrCpy $HasArgs 0
  StrCpy $LauncherArgs ""
  System::Call 'kernel32::GetCommandLineW() p .r0'
  System::Call 'shell32::CommandLineToArgvW(p r0, *i .r1) p .r2'
  ${If} $2 == 0
    Return
  ${EndIf}
  StrCpy $3 1 ; the first is the program
  ${DoWhile} $3 < $1
    IntOp $4 $3 * ${NSIS_PTR_SIZE}
    IntPtrOp $4 $2 + $4
    System::Call '*$4(p .r4)'
    System::Call 'kernel32::lstrcpynW(w .r5, p r4, i ${NSIS_MAX_STRLEN})'
    ${If} $HasArgs == 1
      StrCpy $R1 $5
      Call QuoteArgument
      ${If} $3 == $6
        StrCpy $LauncherArgs $R0
      ${Else}
        StrCpy $LauncherArgs "$LauncherArgs $R0"
      ${EndIf}
    ${ElseIf} $5 S== "/ARGS"
      StrCpy $HasArgs 1
      IntOp $6 $3 + 1 ; where the launcher's arguments start
    ${ElseIf} $5 S== "/S"
      StrCpy $SilentSwitch 1
    ${ElseIf} $5 S== "/P"
      StrCpy $Passive 1
    ${ElseIf} $5 S== "/R"
      StrCpy $Relaunch 1
    ${ElseIf} $5 S== "/UPDATE"
      StrCpy $Update 1
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
  System::Call 'kernel32::LocalFree(p r2)'
FunctionEnd

Function .onInit
  Call ReadCommandLine
  ; /UPDATE needs nothing else of its own: InstallDirRegKey already points at
  ; the installation the registry names, and an update asks no questions.
  ${If} $Update == 1
    StrCpy $Passive 1
  ${EndIf}
  ; The installer's start-up takes "/S" and "/D=" from anywhere in the command
  ; line, the inside of a quoted argument included: what it found among the
  ; launcher's arguments is undone. The launcher never names a folder.
  ${If} $HasArgs == 1
    ${If} ${Silent}
    ${AndIf} $SilentSwitch != 1
      SetSilent normal
    ${EndIf}
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == ""
      StrCpy $0 "$LOCALAPPDATA\Programs\${PRODUCT}"
    ${EndIf}
    StrCpy $INSTDIR $0
  ${EndIf}
  !ifdef RECORD_SWITCHES
    ReadEnvStr $0 ORLIX_INSTALLER_RECORD
    FileOpen $1 $0 w
    ${If} ${Silent}
      StrCpy $2 1
    ${Else}
      StrCpy $2 0
    ${EndIf}
    FileWriteUTF16LE $1 "silent $2 passive $Passive relaunch $Relaunch update $Update$\r$\ninstdir $INSTDIR$\r$\nargs $LauncherArgs$\r$\n"
    FileClose $1
  !endif
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

; The launcher that started an update ends on its own, a moment after; its
; executable cannot be replaced before that. Waits up to 30 s for it; one
; that still runs then fails the installation before anything is changed,
; so the installed launcher stays as it was and starts as before.
Function WaitForLauncherToEnd
  StrCpy $1 0
  ${DoWhile} ${FileExists} "$INSTDIR\Launcher.exe"
    ClearErrors
    FileOpen $0 "$INSTDIR\Launcher.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      Return
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 >= ${LAUNCHER_WAIT_STEPS}
      MessageBox MB_OK|MB_ICONSTOP "$(LauncherStillRunning)" /SD IDOK
      SetErrorLevel 2
      Abort "$(LauncherStillRunning)"
    ${EndIf}
    Sleep 200
  ${Loop}
FunctionEnd

; The launcher starts only with the WebView2 runtime; the installation goes on
; without it, so installing the runtime later is all the player has to do.
Function TellWhenWebView2IsMissing
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    StrCpy $1 "${PRODUCT} needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.$\r$\n$\r$\nInstall the Evergreen WebView2 Runtime from ${WEBVIEW2_DOWNLOAD_PAGE} before you start ${PRODUCT}. Setup installs the launcher now all the same."
    DetailPrint "The Microsoft Edge WebView2 Runtime is not installed: install it from ${WEBVIEW2_DOWNLOAD_PAGE}"
    ${If} $Passive != 1
      MessageBox MB_OK|MB_ICONINFORMATION $1 /SD IDOK
    ${EndIf}
  ${EndIf}
FunctionEnd

Section "Launcher"
  SetShellVarContext current
  Call TellWhenWebView2IsMissing
  Call WaitForLauncherToEnd

  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "/oname=Launcher.exe" "${LAUNCHER_EXE}"
  File "/oname=WebView2Loader.dll" "${LOADER_DLL}"
  ; librsync (LGPL 2.1) stays a library of its own beside the launcher, with
  ; its licence.
  File "/oname=librsync.dll" "${RSYNC_DLL}"
  File "/oname=librsync-LICENSE.txt" "${RSYNC_NOTICE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "${SHORTCUT}" "$INSTDIR\Launcher.exe" "" "$INSTDIR\Launcher.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Launcher.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/M=*.* /S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ${If} $Relaunch == 1
    Exec '"$INSTDIR\Launcher.exe" $LauncherArgs'
  ${EndIf}
SectionEnd

Function un.onInit
  ${GetParameters} $R1
  !insertmacro HAS_SWITCH $R1 "/REMOVEDATA" $RemoveData
FunctionEnd

; Launcher.exe goes first: while it runs it cannot be removed, and then
; nothing else is, the uninstall entry included. With a window the player is
; asked to close it; silent, the uninstaller fails (error level 2).
Function un.RemoveLauncher
  retry:
  ClearErrors
  Delete "$INSTDIR\Launcher.exe"
  IfErrors 0 removed
  IfSilent failed
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(LauncherRunningUninstall)" IDRETRY retry
  failed:
  SetErrorLevel 2
  Abort "$(NothingUninstalled)"
  removed:
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  ${IfNot} ${Silent}
  ${AndIf} $RemoveData != 1
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
      "Also remove the game files in $INSTDIR\client and your launcher data (sign-in and settings)?" \
      /SD IDNO IDNO keep
    StrCpy $RemoveData 1
    keep:
  ${EndIf}

  Call un.RemoveLauncher
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\librsync.dll"
  Delete "$INSTDIR\librsync-LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ${If} $RemoveData == 1
    RMDir /r "$INSTDIR\client"
    RMDir /r "${PLAYER_DATA}"
    ; CRED_TYPE_GENERIC; a credential already gone is fine.
    System::Call 'advapi32::CredDeleteW(w "${SESSION_CREDENTIAL}", i 1, i 0) i .r0'
  ${EndIf}
  ; Only when nothing else is left in it (the game, files the player put there).
  RMDir "$INSTDIR"
SectionEnd
