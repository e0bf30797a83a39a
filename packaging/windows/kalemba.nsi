; The Windows installer of Kalemba: a per-user install (no administrator rights) into
; %LOCALAPPDATA%\Programs\Kalemba, with a Start-menu shortcut and an entry in the user's list of
; installed apps. tools/windows/installer.sh builds it from a staging folder:
;   makensis -DVERSION=1.0.1 -DSTAGE=<folder> kalemba.nsi
; where <folder> holds kalemba.exe, WebView2Loader.dll, WebView2-LICENSE.txt and kalemba.ico,
; and receives the installer, kalemba-setup.exe.
;
; Command line: /S silent; /passive progress only, no questions, closes by itself; /launch
; starts the installed program at the end, also after a failed install (the program that is
; still there); /WAIT=<seconds> how long to wait for a running Kalemba to end (30 by default).
; /D=<folder> chooses the folder of a first install; an upgrade always goes into the installed
; version's folder. Exit codes: 0 installed, 2 not installed (the files in place are left as
; they were).

!ifndef VERSION | STAGE
  !error "makensis -DVERSION=x.y.z -DSTAGE=<folder> kalemba.nsi"
!endif

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define APP_ID "be.meltrova.kalemba"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define WEBVIEW2_CLIENT "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_PAGE "https://developer.microsoft.com/microsoft-edge/webview2/"
!define DEFAULT_WAIT 30

Name "Kalemba"
OutFile "${STAGE}\kalemba-setup.exe"
InstallDir "$LOCALAPPDATA\Programs\Kalemba"
BrandingText "Kalemba ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "Kalemba"
VIAddVersionKey /LANG=0 "CompanyName" "Meltrova"
VIAddVersionKey /LANG=0 "FileDescription" "Kalemba ${VERSION} (installation)"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Meltrova"
VIAddVersionKey /LANG=0 "OriginalFilename" "kalemba-${VERSION}-windows-x86_64-setup.exe"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

Var Passive
Var Launch
Var WaitSeconds
Var Upgrade
Var FinishText

!define MUI_ICON "${STAGE}\kalemba.ico"
!define MUI_UNICON "${STAGE}\kalemba.ico"
!define MUI_ABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipDirectory
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenPassive
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowFinish
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_RUN "$INSTDIR\kalemba.exe"
!define MUI_FINISHPAGE_LINK "$(WebView2Link)"
!define MUI_FINISHPAGE_LINK_LOCATION "${WEBVIEW2_PAGE}"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one used when the system's is neither.
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "English"

LangString Waiting ${LANG_FRENCH} "Attente de la fermeture de Kalemba…"
LangString Waiting ${LANG_ENGLISH} "Waiting for Kalemba to close…"
LangString StillOpen ${LANG_FRENCH} "Kalemba est encore ouvert : fermez-le puis relancez l'installation. Rien n'a été modifié."
LangString StillOpen ${LANG_ENGLISH} "Kalemba is still open: close it, then run the installation again. Nothing was changed."
LangString WriteFailed ${LANG_FRENCH} "L'installation a échoué : impossible d'écrire dans $INSTDIR. Rien n'a été modifié."
LangString WriteFailed ${LANG_ENGLISH} "The installation failed: could not write to $INSTDIR. Nothing was changed."
LangString Finished ${LANG_FRENCH} "Kalemba ${VERSION} est installé sur cet ordinateur."
LangString Finished ${LANG_ENGLISH} "Kalemba ${VERSION} is installed on this computer."
LangString WebView2Missing ${LANG_FRENCH} "Il manque encore un élément : pour afficher sa fenêtre, Kalemba a besoin de Microsoft WebView2, qui n'est pas installé sur cet ordinateur. Téléchargez-le gratuitement avec le lien ci-dessous, puis démarrez Kalemba."
LangString WebView2Missing ${LANG_ENGLISH} "One thing is still missing: to show its window, Kalemba needs Microsoft WebView2, which is not installed on this computer. Download it for free with the link below, then start Kalemba."
LangString WebView2Detail ${LANG_FRENCH} "Le composant Microsoft WebView2 manque : Kalemba en a besoin pour s'afficher. Téléchargez-le sur ${WEBVIEW2_PAGE}"
LangString WebView2Detail ${LANG_ENGLISH} "The Microsoft WebView2 runtime is missing: Kalemba needs it to show its window. Download it from ${WEBVIEW2_PAGE}"
LangString WebView2Link ${LANG_FRENCH} "Télécharger Microsoft WebView2"
LangString WebView2Link ${LANG_ENGLISH} "Download Microsoft WebView2"
LangString UninstallStillOpen ${LANG_FRENCH} "Kalemba est encore ouvert : fermez-le puis relancez la désinstallation."
LangString UninstallStillOpen ${LANG_ENGLISH} "Kalemba is still open: close it, then run the uninstallation again."

; The files of an install, in the order they are put in place.
!macro ForEachFile MACRO
  !insertmacro ${MACRO} "kalemba.exe"
  !insertmacro ${MACRO} "WebView2Loader.dll"
  !insertmacro ${MACRO} "WebView2-LICENSE.txt"
  !insertmacro ${MACRO} "uninstall.exe"
!macroend

Function .onInit
  SetShellVarContext current
  StrCpy $Passive 0
  StrCpy $Launch 0
  StrCpy $WaitSeconds ${DEFAULT_WAIT}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/passive" $R1
  ${IfNot} ${Errors}
    StrCpy $Passive 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/launch" $R1
  ${IfNot} ${Errors}
    StrCpy $Launch 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/WAIT=" $R1
  ${IfNot} ${Errors}
    ; Only a whole number of seconds, at most an hour; anything else keeps the default.
    IntOp $R2 $R1 + 0
    ${If} "$R2" == "$R1"
    ${AndIf} $R2 >= 0
    ${AndIf} $R2 <= 3600
      StrCpy $WaitSeconds $R2
    ${EndIf}
  ${EndIf}
  ; An upgrade goes where the installed version is.
  StrCpy $Upgrade 0
  ReadRegStr $R0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R0 != ""
    StrCpy $INSTDIR $R0
    StrCpy $Upgrade 1
  ${EndIf}
FunctionEnd

Function SkipWhenPassive
  ${If} $Passive == 1
    Abort
  ${EndIf}
FunctionEnd

Function SkipDirectory
  ${If} $Passive == 1
  ${OrIf} $Upgrade == 1
    Abort
  ${EndIf}
FunctionEnd

Function ShowFinish
  ; The link to the WebView2 page is only there when the runtime is missing.
  Call WebView2Present
  Pop $R0
  ${If} $R0 == 1
    ShowWindow $mui.FinishPage.Link ${SW_HIDE}
  ${Else}
    ; Without the runtime the program cannot open its window: it is not offered to start now.
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
  ${EndIf}
FunctionEnd

; Pushes 1 when the WebView2 runtime is registered for the machine (either registry view) or for
; this user, 0 otherwise; a missing, empty or "0.0.0.0" version means it is not there.
Function WebView2Present
  Push $0
  SetRegView 64
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKLM "SOFTWARE\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\Microsoft\EdgeUpdate\Clients\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    StrCpy $0 0
  ${Else}
    StrCpy $0 1
  ${EndIf}
  Exch $0
FunctionEnd

; Waits until the files that a running Kalemba holds open can be opened for writing (a running
; program's image and the DLLs it loaded cannot), for at most $WaitSeconds. Pushes 1 when they
; can, 0 when one of them is still locked. Windows lets a running program's file be renamed, so
; this check, not the rename, is what tells that the program has ended.
!macro _Writable FILE
  ${If} ${FileExists} "$INSTDIR\${FILE}"
    ClearErrors
    FileOpen $1 "$INSTDIR\${FILE}" a
    ${If} ${Errors}
      StrCpy $2 0
    ${Else}
      FileClose $1
    ${EndIf}
  ${EndIf}
!macroend
!macro WAIT_FOR_RELEASE UN
Function ${UN}WaitForRelease
  Push $0
  Push $1
  Push $2
  Push $3
  IntOp $0 $WaitSeconds * 4
  StrCpy $3 $0
  ${Do}
    StrCpy $2 1
    !insertmacro _Writable "kalemba.exe"
    !insertmacro _Writable "WebView2Loader.dll"
    ${If} $2 == 1
    ${OrIf} $0 <= 0
      ${Break}
    ${EndIf}
    ${If} $0 == "$3"
      DetailPrint "$(Waiting)"
    ${EndIf}
    Sleep 250
    IntOp $0 $0 - 1
  ${Loop}
  StrCpy $0 $2
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro WAIT_FOR_RELEASE ""
!insertmacro WAIT_FOR_RELEASE "un."

; Putting the new files in place: each is first written beside its target as "<name>.new";
; the old ones are then renamed to "<name>.old" and the new ones renamed into place. Any failure
; puts the old files back, so a failed install leaves the previous one as it was.
!macro _DropNew FILE
  Delete "$INSTDIR\${FILE}.new"
!macroend
!macro _DropOld FILE
  Delete "$INSTDIR\${FILE}.old"
!macroend
!macro _MoveOldAside FILE
  ${If} ${FileExists} "$INSTDIR\${FILE}"
    Rename "$INSTDIR\${FILE}" "$INSTDIR\${FILE}.old"
  ${EndIf}
!macroend
!macro _MoveNewIn FILE
  Rename "$INSTDIR\${FILE}.new" "$INSTDIR\${FILE}"
!macroend
!macro _PutOldBack FILE
  ; A file whose ".new" is gone was renamed into place: it goes, and its ".old" comes back.
  ${IfNot} ${FileExists} "$INSTDIR\${FILE}.new"
  ${AndIf} ${FileExists} "$INSTDIR\${FILE}.old"
    Delete "$INSTDIR\${FILE}"
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\${FILE}.old"
  ${AndIfNot} ${FileExists} "$INSTDIR\${FILE}"
    Rename "$INSTDIR\${FILE}.old" "$INSTDIR\${FILE}"
  ${EndIf}
!macroend

Function PutOldFilesBack
  !insertmacro ForEachFile _PutOldBack
  !insertmacro ForEachFile _DropNew
FunctionEnd

; A failed install: says why, starts the program that is still there when asked to, and ends
; with exit code 2. Nothing waits for a click in silent mode, nor in the updater's passive mode
; with /launch: the program started again tells the learner in its update banner.
Function Fail
  Exch $0
  DetailPrint "$0"
  ${IfNot} ${Silent}
    ${If} $Passive != 1
    ${OrIf} $Launch != 1
      MessageBox MB_OK|MB_ICONSTOP "$0" /SD IDOK
    ${EndIf}
  ${EndIf}
  Call LaunchWhenAsked
  SetErrorLevel 2
  Quit
FunctionEnd

Function LaunchWhenAsked
  ${If} $Launch == 1
  ${AndIf} ${FileExists} "$INSTDIR\kalemba.exe"
    Exec '"$INSTDIR\kalemba.exe"'
  ${EndIf}
FunctionEnd

Section "Kalemba" Main
  SectionIn RO
  SetShellVarContext current
  ${If} $Passive == 1
    SetAutoClose true
  ${EndIf}

  ClearErrors
  CreateDirectory "$INSTDIR"
  ${If} ${Errors}
    Push "$(WriteFailed)"
    Call Fail
  ${EndIf}
  Call WaitForRelease
  Pop $0
  ${If} $0 != 1
    Push "$(StillOpen)"
    Call Fail
  ${EndIf}

  ; Leftovers of an interrupted install go first.
  !insertmacro ForEachFile _DropNew
  !insertmacro ForEachFile _DropOld

  SetOutPath "$INSTDIR"
  SetOverwrite try
  ClearErrors
  File "/oname=kalemba.exe.new" "${STAGE}\kalemba.exe"
  File "/oname=WebView2Loader.dll.new" "${STAGE}\WebView2Loader.dll"
  File "/oname=WebView2-LICENSE.txt.new" "${STAGE}\WebView2-LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe.new"
  ${If} ${Errors}
    !insertmacro ForEachFile _DropNew
    Push "$(WriteFailed)"
    Call Fail
  ${EndIf}
  ; The size of the new files, for the list of installed apps.
  ${GetSize} "$INSTDIR" "/M=*.new /S=0K /G=0" $3 $1 $2

  ; (Testing the error flag clears it, hence the result kept in $4.)
  StrCpy $4 1
  ClearErrors
  !insertmacro ForEachFile _MoveOldAside
  ${If} ${Errors}
    StrCpy $4 0
  ${Else}
    !insertmacro ForEachFile _MoveNewIn
    ${If} ${Errors}
      StrCpy $4 0
    ${EndIf}
  ${EndIf}
  ${If} $4 == 0
    Call PutOldFilesBack
    Push "$(WriteFailed)"
    Call Fail
  ${EndIf}

  ; The version is written last: an entry that names this version means the install is complete.
  ClearErrors
  CreateShortCut "$SMPROGRAMS\Kalemba.lnk" "$INSTDIR\kalemba.exe" "" "$INSTDIR\kalemba.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kalemba"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Meltrova"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kalemba.exe,0"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $3
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  ${If} ${Errors}
    Call PutOldFilesBack
    Push "$(WriteFailed)"
    Call Fail
  ${EndIf}
  !insertmacro ForEachFile _DropOld

  ; The window program cannot tell the learner that the runtime it needs is missing; the
  ; installer does, without stopping.
  StrCpy $FinishText "$(Finished)"
  Call WebView2Present
  Pop $0
  ${If} $0 == 0
    DetailPrint "$(WebView2Detail)"
    StrCpy $FinishText "$(Finished)$\r$\n$\r$\n$(WebView2Missing)"
  ${EndIf}
  Call LaunchWhenAsked
SectionEnd

Function un.onInit
  SetShellVarContext current
  StrCpy $WaitSeconds ${DEFAULT_WAIT}
FunctionEnd

; Removes the program's own files, its shortcut and its entry; the learner's data in the roaming
; application-data folder (%APPDATA%\be.meltrova.kalemba) is never touched.
Section "Uninstall"
  SetShellVarContext current
  Call un.WaitForRelease
  Pop $0
  ${If} $0 != 1
    DetailPrint "$(UninstallStillOpen)"
    MessageBox MB_OK|MB_ICONSTOP "$(UninstallStillOpen)" /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  Delete "$SMPROGRAMS\Kalemba.lnk"
  Delete "$INSTDIR\kalemba.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\WebView2-LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: the folder may hold files that are not ours.
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
