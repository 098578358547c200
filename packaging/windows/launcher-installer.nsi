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
;               already quoted for a command line
; With SIGN_COMMAND defined (a signed release) the uninstaller is signed
; before it is packed and the installer once it is written: the command gets
; the file's path and signs it in place.
; The uninstaller leaves the game files and the player's data unless asked:
; it asks when it shows a window, and /REMOVEDATA asks for it when silent.

!ifndef VERSION | VERSION_NUMBERS | LAUNCHER_EXE | LOADER_DLL | ICON | OUTFILE
  !error "build with the target `installer`: it defines VERSION, VERSION_NUMBERS, LAUNCHER_EXE, LOADER_DLL, ICON and OUTFILE"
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

; $R0 = 1 when the text $R1 holds the whole word $R2 (words are separated by
; blanks), else 0. One copy for the installer, one for the uninstaller.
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
!insertmacro HAS_WORD_FUNCTION ""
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

; Splits the command line at the word /ARGS: the switches before it go to $R8,
; the launcher's arguments after it, unchanged, to $LauncherArgs. A "/ARGS"
; inside a quoted argument is no word of its own, since an argument holding a
; "/" comes enclosed in double quotes.
Function SplitCommandLine
  ${GetParameters} $R9
  StrCpy $R8 $R9
  StrCpy $LauncherArgs ""
  StrLen $R5 $R9
  StrCpy $R6 0
  loop:
    IntCmp $R6 $R5 done 0 done
    StrCpy $R7 $R9 5 $R6
    StrCmp $R7 "/ARGS" 0 next
    ; a word of its own: at the start or after a blank, and before a blank or the end
    ${If} $R6 > 0
      IntOp $R4 $R6 - 1
      StrCpy $R3 $R9 1 $R4
      StrCmp $R3 " " 0 next
    ${EndIf}
    IntOp $R4 $R6 + 5
    StrCpy $R3 $R9 1 $R4
    ${If} $R3 == " "
    ${OrIf} $R3 == ""
      StrCpy $R8 $R9 $R6
      IntOp $R4 $R4 + 1
      StrCpy $LauncherArgs $R9 "" $R4
      Goto done
    ${EndIf}
    next:
    IntOp $R6 $R6 + 1
    Goto loop
  done:
FunctionEnd

Function .onInit
  Call SplitCommandLine
  !insertmacro HAS_SWITCH $R8 "/P" $Passive
  !insertmacro HAS_SWITCH $R8 "/R" $Relaunch
  ; /UPDATE needs nothing of its own: InstallDirRegKey already points at the
  ; installation the registry names, and an update asks no questions.
  !insertmacro HAS_SWITCH $R8 "/UPDATE" $0
  ${If} $0 == 1
    StrCpy $Passive 1
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

; The launcher that started an update ends on its own, a moment after; its
; executable cannot be replaced before that. Waits up to 30 s for it.
Function WaitForLauncherToEnd
  StrCpy $1 0
  ${DoWhile} ${FileExists} "$INSTDIR\Launcher.exe"
    ClearErrors
    FileOpen $0 "$INSTDIR\Launcher.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 >= 150
      ${Break}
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

  Delete "$INSTDIR\Launcher.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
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
