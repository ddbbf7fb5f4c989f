; Velmora's installer for Windows (NSIS 3, Unicode): a per-user install with
; no administrator, under %LOCALAPPDATA%\Programs\Velmora, a Start-menu entry
; and an entry in Apps & features whose uninstaller removes what was
; installed and nothing of the user's own (velmora.ini and the state file
; under %LOCALAPPDATA%\velmora stay). /S installs and uninstalls silently.
; scripts/package --windows gives VERSION, STAGE (the folder to install),
; FILES and DELETES (the File, Delete and RMDir lines for its contents),
; LEFT (a line per installed file that notes it in $R0 when it is still
; there), ICON, SIZE_KB and OUTFILE.
;
; A running velmora.exe or velmora-rip.exe holds the mutex
; Local\Velmora.Running (platform/running_mark): both the installer and the
; uninstaller ask for it to be closed first, and the uninstaller never says
; it is done while a file it installed is still there.

; 64-bit, as the programs are (and wine64 runs no 32-bit stub).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velmora"

Name "Velmora ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Velmora"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Velmora ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "Velmora"
VIAddVersionKey "FileDescription" "Velmora ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "CompanyName" "Velmora developers"
VIAddVersionKey "LegalCopyright" "Velmora developers"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\velmora.exe"
!define MUI_WELCOMEPAGE_TITLE "Velmora ${VERSION}"
!define MUI_WELCOMEPAGE_TEXT "Velmora copies chosen cells of a DVD-Video title set to files, \
sector for sector.$\r$\n$\r$\nIt is installed for you alone, in your own folder, and needs \
no administrator.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
; The licences of what Velmora ships with: a notice to read, nothing to agree to.
!define MUI_PAGE_HEADER_TEXT "Licences"
!define MUI_PAGE_HEADER_SUBTEXT "The free software that comes with Velmora."
!define MUI_LICENSEPAGE_TEXT_TOP "Velmora and the libraries it ships with are free software."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Click Next to continue."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/licenses/README.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Waits for every running copy of Velmora to be closed, or gives up: true
; in $0 when none runs any more. Silent runs do not wait.
!macro WaitForVelmoraToClose un
Function ${un}WaitForVelmoraToClose
    ${Do}
        System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Local\Velmora.Running") p .r1'
        ${If} $1 == "0"
            StrCpy $0 1
            Return
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r1)'
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "Velmora is running. Close every Velmora window (and velmora-rip), then click Retry." \
            /SD IDCANCEL IDRETRY retry
        StrCpy $0 0
        Return
        retry:
    ${Loop}
FunctionEnd
!macroend
!insertmacro WaitForVelmoraToClose ""
!insertmacro WaitForVelmoraToClose "un."

; An update replaces files a running copy holds.
Function .onInit
    Call WaitForVelmoraToClose
    ${If} $0 != 1
        SetErrorLevel 2
        Abort
    ${EndIf}
FunctionEnd

Function un.onInit
    Call un.WaitForVelmoraToClose
    ${If} $0 != 1
        SetErrorLevel 2
        Abort
    ${EndIf}
FunctionEnd

Section "Velmora"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    !include "${FILES}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Velmora.lnk" "$INSTDIR\velmora.exe" "" "$INSTDIR\velmora.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Velmora"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Velmora developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velmora.exe,0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "https://velmora.example.org/"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    ; Only what the installer put there: a folder the user chose may hold
    ; files of his own, and velmora.ini of a copy run there is his.
    !include "${DELETES}"
    ; A file still there (held by a copy started meanwhile, or by another
    ; program): the uninstaller, its entry and the shortcut stay, so that a
    ; later run can finish, and the run ends as not completed.
    StrCpy $R0 ""
    !include "${LEFT}"
    ${If} $R0 != ""
        DetailPrint "Could not remove:$R0"
        MessageBox MB_OK|MB_ICONSTOP "These files could not be removed:$R0$\r$\n$\r$\nClose \
            Velmora and any program using them, then uninstall again." /SD IDOK
        SetErrorLevel 2
        Abort "Velmora was not removed completely."
    ${EndIf}
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Velmora.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
