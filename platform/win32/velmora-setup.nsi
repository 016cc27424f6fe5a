; Velmora's setup program, built by tools/windows/installer.sh with makensis:
;   makensis -DVERSION=1.0.0 -DARCH=x64|x86 -DSCR=<Velmora.scr> -DLICENSE_FILE=<CRLF text>
;            -DOUTFILE=<setup.exe> [-DSIGN_COMMAND=<command with %1>] velmora-setup.nsi
; ARCH x64 packs the 64-bit saver on the 64-bit stub, x86 the 32-bit one on
; the 32-bit stub. SIGN_COMMAND, when given, signs the uninstaller before it
; is packed (the setup itself is signed afterwards).
;
; Command line: /S silent; /CurrentUser (the default) or /AllUsers; /NoChoose
; installs without making Velmora the screen saver; /D=<folder> last.
; Just me: %LOCALAPPDATA%\Programs\Velmora\ holds the saver and the
; uninstaller, the Add/Remove Programs entry is under HKCU. All users: the
; saver goes into the system folder, whose savers every user's Screen Saver
; Settings list, the uninstaller into Program Files\Velmora, the entry under HKLM.
Unicode true
!if "${ARCH}" == x64
  Target amd64-unicode
!else if "${ARCH}" == x86
  Target x86-unicode
!else
  !error "ARCH must be x64 or x86"
!endif
SetCompressor /SOLID lzma
; The files' times are not kept, so two builds give the same bytes.
SetDateSave off
ManifestDPIAware true

!define NAME Velmora
!define PUBLISHER "The Velmora authors"
!define ENTRIES "Software\Microsoft\Windows\CurrentVersion\Uninstall"
!define ENTRY "${ENTRIES}\Velmora"
!define DESKTOP "Control Panel\Desktop"
!define UNINSTALLER "Uninstall Velmora.exe"
!define ICON "${__FILEDIR__}\velmora.ico"

Name "${NAME}"
OutFile "${OUTFILE}"
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 ProductName "${NAME}"
VIAddVersionKey /LANG=1033 ProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileVersion "${VERSION}"
VIAddVersionKey /LANG=1033 FileDescription "${NAME} ${VERSION} setup"
VIAddVersionKey /LANG=1033 CompanyName "${PUBLISHER}"
VIAddVersionKey /LANG=1033 LegalCopyright "Copyright (c) 2026 ${PUBLISHER}, MIT License"

!ifdef SIGN_COMMAND
  !uninstfinalize '${SIGN_COMMAND}' = 0
!endif

; Highest: an administrator may install for all users; "Just me" stays the
; default and writes nothing outside the user's own folders and hive.
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_INSTALLMODE_INSTDIR "${NAME}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${ENTRY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
!define MULTIUSER_INSTALLMODE_FUNCTION OnInstallMode
!if "${ARCH}" == x64
  !define MULTIUSER_USE_PROGRAMFILES64
!endif
!include MultiUser.nsh
!include MUI2.nsh
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

Var ChooseSaver      ; 1: Velmora becomes the screen saver
Var ChooseBox
Var FolderGiven      ; the /D= folder, or ""
Var UninstDir        ; where the uninstaller lives
Var SaverPath        ; the full path SCRNSAVE.EXE names

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
Page custom ChoosePage ChoosePageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_NOTCHECKED
!define MUI_FINISHPAGE_RUN_TEXT "Open the Screen Saver Settings"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenSettings
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE English

; The system folder as the running Windows names it for a saver of this
; bitness: a 32-bit setup on 64-bit Windows writes into SysWOW64, and the
; setting must name that folder for the 64-bit system to find the file.
!macro SystemSaverDir out
  StrCpy ${out} $SYSDIR
  !if "${ARCH}" == x86
    ${If} ${RunningX64}
      StrCpy ${out} "$WINDIR\SysWOW64"
    ${EndIf}
  !endif
!macroend

Function OnInstallMode
  ${If} $MultiUser.InstallMode == AllUsers
    ${If} $MultiUser.InstDir == ""
      !insertmacro SystemSaverDir $INSTDIR
    ${EndIf}
  ${EndIf}
  ${If} $FolderGiven != ""
    StrCpy $INSTDIR $FolderGiven
  ${EndIf}
FunctionEnd

Function .onInit
  ; /D= has set INSTDIR before this runs; the install modes would reset it.
  StrCpy $FolderGiven $INSTDIR
  !if "${ARCH}" == x64
    SetRegView 64
  !endif
  StrCpy $ChooseSaver 1
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NoChoose" $R1
  ${IfNot} ${Errors}
    StrCpy $ChooseSaver 0
  ${EndIf}
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function ChoosePage
  !insertmacro MUI_HEADER_TEXT "Screen saver" "Choose whether Velmora starts when the computer is idle."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateCheckbox} 0 0 100% 12u "Use Velmora as my screen saver"
  Pop $ChooseBox
  ${If} $ChooseSaver == 1
    ${NSD_Check} $ChooseBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ChoosePageLeave
  ${NSD_GetState} $ChooseBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $ChooseSaver 1
  ${Else}
    StrCpy $ChooseSaver 0
  ${EndIf}
FunctionEnd

Function OpenSettings
  Exec '"$SYSDIR\rundll32.exe" shell32.dll,Control_RunDLL desk.cpl,,@screensaver'
FunctionEnd

Section "Velmora"
  ${If} $MultiUser.InstallMode == AllUsers
    StrCpy $UninstDir "$PROGRAMFILES\${NAME}"
    !if "${ARCH}" == x64
      StrCpy $UninstDir "$PROGRAMFILES64\${NAME}"
    !endif
  ${Else}
    StrCpy $UninstDir $INSTDIR
  ${EndIf}
  StrCpy $SaverPath "$INSTDIR\Velmora.scr"
  ; Whether the entries' key is the install's own (a fresh user's hive may
  ; have none): the uninstaller removes it then, if nothing else is in it.
  ReadRegStr $R2 SHCTX "${ENTRY}" "MadeEntriesKey"
  ${If} $R2 == ""
    StrCpy $R2 0
    ClearErrors
    EnumRegKey $R3 SHCTX "${ENTRIES}" 0
    ${If} ${Errors}
      StrCpy $R2 1
    ${EndIf}
  ${EndIf}
  WriteRegStr SHCTX "${ENTRY}" "MadeEntriesKey" $R2
  ; The same for the folder that holds a user's programs, which a fresh
  ; profile may not have yet.
  ${GetParent} $INSTDIR $R3
  ReadRegStr $R2 SHCTX "${ENTRY}" "MadeParentFolder"
  ${If} $R2 == ""
  ${AndIfNot} ${FileExists} "$R3\*.*"
  ${AndIf} $MultiUser.InstallMode == CurrentUser
    WriteRegStr SHCTX "${ENTRY}" "MadeParentFolder" $R3
  ${EndIf}

  SetOutPath $INSTDIR
  File "/oname=Velmora.scr" "${SCR}"
  SetOutPath $UninstDir
  WriteUninstaller "$UninstDir\${UNINSTALLER}"

  ; The saver chosen before Velmora, kept in the entry for the uninstaller.
  ; Over an earlier Velmora the remembered one stays: the chosen saver is
  ; Velmora's own by then.
  ${If} $ChooseSaver == 1
    ReadRegStr $0 HKCU "${DESKTOP}" "SCRNSAVE.EXE"
    ${If} $0 != $SaverPath
      ClearErrors
      ReadRegStr $1 HKCU "${DESKTOP}" "ScreenSaveActive"
      ${If} ${Errors}
        StrCpy $1 "-"
      ${EndIf}
      ClearErrors
      ReadRegStr $0 HKCU "${DESKTOP}" "SCRNSAVE.EXE"
      ${If} ${Errors}
        StrCpy $0 "-"
      ${EndIf}
      WriteRegStr SHCTX "${ENTRY}" "PreviousScreenSaver" $0
      WriteRegStr SHCTX "${ENTRY}" "PreviousScreenSaveActive" $1
    ${EndIf}
    WriteRegStr HKCU "${DESKTOP}" "SCRNSAVE.EXE" $SaverPath
    WriteRegStr HKCU "${DESKTOP}" "ScreenSaveActive" "1"
    ; SPI_SETSCREENSAVEACTIVE, SPIF_SENDCHANGE: the running system hears of it.
    System::Call 'user32::SystemParametersInfoW(i 17, i 1, p 0, i 2) i .r0'
  ${EndIf}

  WriteRegStr SHCTX "${ENTRY}" "DisplayName" "${NAME}"
  WriteRegStr SHCTX "${ENTRY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${ENTRY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${ENTRY}" "DisplayIcon" "$SaverPath,0"
  WriteRegStr SHCTX "${ENTRY}" "InstallLocation" $INSTDIR
  WriteRegStr SHCTX "${ENTRY}" "ScreenSaverFile" $SaverPath
  WriteRegStr SHCTX "${ENTRY}" "UninstallString" '"$UninstDir\${UNINSTALLER}" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${ENTRY}" "QuietUninstallString" '"$UninstDir\${UNINSTALLER}" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${ENTRY}" "NoModify" 1
  WriteRegDWORD SHCTX "${ENTRY}" "NoRepair" 1
  ${GetSize} $INSTDIR "/M=Velmora.scr /S=0K /G=0" $0 $1 $2
  ${GetSize} $UninstDir "/M=${UNINSTALLER} /S=0K /G=0" $3 $1 $2
  IntOp $0 $0 + $3
  WriteRegDWORD SHCTX "${ENTRY}" "EstimatedSize" $0
SectionEnd

; --- the uninstaller ---------------------------------------------------------------

Function un.onInit
  !if "${ARCH}" == x64
    SetRegView 64
  !endif
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Section "Uninstall"
  ReadRegStr $SaverPath SHCTX "${ENTRY}" "ScreenSaverFile"
  ${If} $SaverPath == ""
    StrCpy $SaverPath "$INSTDIR\Velmora.scr"
  ${EndIf}
  ; The saver chosen before the install comes back, while Velmora is still
  ; the chosen one; "-" means there was none.
  ReadRegStr $0 HKCU "${DESKTOP}" "SCRNSAVE.EXE"
  ${If} $0 == $SaverPath
    ClearErrors
    ReadRegStr $1 SHCTX "${ENTRY}" "PreviousScreenSaver"
    ReadRegStr $2 SHCTX "${ENTRY}" "PreviousScreenSaveActive"
    ${If} ${Errors}
    ${OrIf} $1 == "-"
      DeleteRegValue HKCU "${DESKTOP}" "SCRNSAVE.EXE"
    ${Else}
      WriteRegStr HKCU "${DESKTOP}" "SCRNSAVE.EXE" $1
    ${EndIf}
    ${If} $2 == "-"
      DeleteRegValue HKCU "${DESKTOP}" "ScreenSaveActive"
    ${ElseIf} $2 != ""
      WriteRegStr HKCU "${DESKTOP}" "ScreenSaveActive" $2
    ${EndIf}
    ${If} $1 == "-"
    ${OrIf} $1 == ""
      System::Call 'user32::SystemParametersInfoW(i 17, i 0, p 0, i 2) i .r0'
    ${Else}
      System::Call 'user32::SystemParametersInfoW(i 17, i 1, p 0, i 2) i .r0'
    ${EndIf}
  ${EndIf}

  Delete $SaverPath
  Delete "$INSTDIR\${UNINSTALLER}"
  ; Only empty folders go: RMDir without /r keeps anything the user put there.
  ${GetParent} $SaverPath $0
  ${If} $0 != $SYSDIR
    RMDir $0
  ${EndIf}
  RMDir $INSTDIR
  ReadRegStr $0 SHCTX "${ENTRY}" "MadeParentFolder"
  ${If} $0 != ""
    RMDir $0
  ${EndIf}
  ReadRegStr $0 SHCTX "${ENTRY}" "MadeEntriesKey"
  DeleteRegKey SHCTX "${ENTRY}"
  ${If} $0 == 1
    DeleteRegKey /ifempty SHCTX "${ENTRIES}"
  ${EndIf}
SectionEnd
