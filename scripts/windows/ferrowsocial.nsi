; The Windows installer: the program (installed layout: its data under C:\FerrowData), the
; Default sound pack beside it, a Start-menu entry and an uninstaller.
; makensis -DSTAGE=<cmake --install prefix, relative> -DOUTFILE=<setup.exe> -DVERSION=<x.y.z>
; A 64-bit installer, for a 64-bit program (and so Wine64 runs it in the checks).
Target amd64-unicode
!include "MUI2.nsh"

!define APPNAME "FerrowSocial"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APPNAME}"

Name "${APPNAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APPNAME}"
InstallDirRegKey HKLM "Software\${APPNAME}" "InstallDir"
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Install"
  SetRegView 64
  ; Installed for every user of the machine, so the Start-menu entry is everyone's too.
  SetShellVarContext all
  SetOutPath "$INSTDIR\bin"
  File "${STAGE}\bin\FerrowSocial.exe"
  ; Everything is linked statically today; any DLL a later build needs ships beside the program.
  File /nonfatal "${STAGE}\bin\*.dll"
  SetOutPath "$INSTDIR\share\ferrowsocial\sounds\Default"
  File "${STAGE}\share\ferrowsocial\sounds\Default\*"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${APPNAME}"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\${APPNAME}.lnk" "$INSTDIR\bin\FerrowSocial.exe"
  CreateShortcut "$SMPROGRAMS\${APPNAME}\Uninstall ${APPNAME}.lnk" "$INSTDIR\Uninstall.exe"
  WriteRegStr HKLM "Software\${APPNAME}" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APPNAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  ; The user's data under C:\FerrowData stays: it is theirs, and shared with the companion suite.
  RMDir /r "$INSTDIR\share"
  Delete "$INSTDIR\bin\*.dll"
  Delete "$INSTDIR\bin\FerrowSocial.exe"
  RMDir "$INSTDIR\bin"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  RMDir /r "$SMPROGRAMS\${APPNAME}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\${APPNAME}"
SectionEnd
