; The Windows installer of Tarvoneth VPN (NSIS, 64-bit). Built by CMakeLists.txt beside it:
;   makensis -DVERSION=1.1.0 -DPROGRAM=<bin folder> -DTUNNEL=<folder of tunnel.dll and
;            wireguard.dll, or of our key-only tunnel.dll> -DOUTFILE=<installer> tarvoneth.nsi
; Per machine, into Program Files only: the program folder holds TRVPNCmd.exe, which runs as a
; LocalSystem service, and conn.conf, so it must be writable by administrators only. There is
; no folder choice, and /D= is not taken.
Target amd64-unicode
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestDPIAware true

!include "LogicLib.nsh"
!include "WinVer.nsh"
!include "x64.nsh"

!define PRODUCT "Tarvoneth VPN"
!define SERVICE "TRVPN"
!define WINDOW_CLASS "TARVONETH_HOST_WINDOW"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TarvonethVPN"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

Page instfiles
UninstPage instfiles

; Ends a running program and takes down its tunnel: the program (it takes the tunnel down on a
; normal exit, which an installer cannot wait for), then the tunnel service and its
; configuration. A connected tunnel is gone afterwards; the user connects again.
!macro StopProgramAndTunnel
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM ostrevan.exe'
  Pop $0
  nsExec::Exec '"$SYSDIR\sc.exe" stop ${SERVICE}'
  Pop $0
  nsExec::Exec '"$SYSDIR\sc.exe" delete ${SERVICE}'
  Pop $0
  ; A service marked for deletion goes once it has stopped: up to 15 s, as the program waits.
  StrCpy $1 0
  ${Do}
    nsExec::Exec '"$SYSDIR\sc.exe" query ${SERVICE}'
    Pop $0
    ${IfThen} $0 != 0 ${|} ${Break} ${|}
    Sleep 250
    IntOp $1 $1 + 1
  ${LoopUntil} $1 >= 60
  Delete "$INSTDIR\conn.conf"
!macroend

Function .onInit
  ${IfNot} ${RunningX64}
  ${OrIfNot} ${AtLeastWin10}
    MessageBox MB_OK|MB_ICONSTOP "${PRODUCT} needs 64-bit Windows 10 or later." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
  StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
FunctionEnd

Section "Install"
  !insertmacro StopProgramAndTunnel
  SetOutPath "$INSTDIR"
  File "${PROGRAM}\ostrevan.exe"
  File "${PROGRAM}\TRVPNCmd.exe"
  File "${TUNNEL}\tunnel.dll"
  !ifdef WIREGUARD_DLL
    File "${TUNNEL}\wireguard.dll"
  !endif
  File /r "${PROGRAM}\data"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The working folder is the program folder: the program keeps its daily log there.
  SetOutPath "$INSTDIR"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\ostrevan.exe" "" "$INSTDIR\ostrevan.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\ostrevan.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; The program, the tunnel service, conn.conf, the daily logs (the program's working folder is
; the program folder), WireGuard's ring log, the shortcut and the uninstall entry. The device's
; key store in each user's registry (HKCU\SOFTWARE\Tarvoneth\TRVPN) stays: a reinstall is then
; the same device to the controller.
Section "Uninstall"
  !insertmacro StopProgramAndTunnel
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  RMDir /r "$INSTDIR"
SectionEnd
