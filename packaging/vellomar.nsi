; The per-user installer of Vellomar, built by scripts/package:
;   makensis -DARCH=x64|x86 -DVERSION=a.b.c.d -DSTAGE=<folder with the shipped files>
;            -DOUTFILE=<setup.exe> -DICON=<vellomar.ico> vellomar.nsi
; It needs no administrator: everything goes under the user's own profile and HKEY_CURRENT_USER.

!ifndef ARCH | VERSION | STAGE | OUTFILE | ICON
  !error "Give ARCH, VERSION, STAGE, OUTFILE and ICON with -D (scripts/package does)"
!endif

!if "${ARCH}" == "x64"
  Target amd64-unicode
!else if "${ARCH}" == "x86"
  Target x86-unicode
!else
  !error "ARCH is x64 or x86"
!endif

!define PRODUCT "Vellomar"
!define PUBLISHER "Quarnel"
!define EXE "vellomar.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define SETTINGS_KEY "Software\Quarnel\Vellomar"
; The program's hidden main window and its tray menu's Exit command (src/win32).
!define MAIN_WINDOW_CLASS "TFormBrantor"
!define IDM_EXIT 1007
; SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION
!define SYNCHRONIZE_AND_QUERY 0x00101000
!define WAIT_OBJECT_0 0
; Saving four lists takes well under a second; a busy machine gets plenty more.
!define EXIT_WAIT_MS 20000

; The file names end in "setup.exe" on purpose: that is what users look for.
!pragma warning disable 9000

Name "${PRODUCT}"
OutFile "${OUTFILE}"
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestSupportedOS all
ManifestDPIAware true
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINST_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION} (${ARCH})"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup (${ARCH})"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 ${PUBLISHER}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_COMPONENTSPAGE_NODESC
!define MUI_COMPONENTSPAGE_TEXT_TOP "$(VM_COMPONENTS_TOP)"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(VM_FINISH_TEXT)"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(VM_RUN_NOW)"
!define MUI_FINISHPAGE_RUN_FUNCTION RunInstalledProgram
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\guide.html"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(VM_OPEN_GUIDE)"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The installer's languages, one file each with our own texts; the pages' other texts come
; from NSIS's language files. With several languages and no dialog to choose one, the
; installer and the uninstaller take Windows' display language, else one of its primary
; language (Spanish of Mexico takes Spanish), else the first, English.
!include "lang\en.nsh"
!include "lang\de.nsh"
!include "lang\fr.nsh"
!include "lang\es.nsh"
!include "lang\it.nsh"
!include "lang\pt-BR.nsh"
!include "lang\ru.nsh"
!include "lang\zh-Hans.nsh"
!include "lang\ja.nsh"

Var WasRunning

; Ends the running Vellomar of this installation (its process runs $INSTDIR\vellomar.exe; a
; copy elsewhere is left alone) the way its tray menu's Exit does, so that it saves its lists,
; and waits for it to end. Sets WasRunning to 1 when one ran. One that does not end in time
; makes the user choose Retry or Cancel, silent or not: nothing is overwritten under it.
!macro CLOSE_RUNNING_VELLOMAR UN
Function ${UN}CloseRunningVellomar
  StrCpy $WasRunning 0
  StrCpy $8 0
  ${Do}
    FindWindow $0 "${MAIN_WINDOW_CLASS}" "" 0 $8
    ${If} $0 == 0
      ${Break}
    ${EndIf}
    System::Call "user32::GetWindowThreadProcessId(p r0, *i .r1) i"
    System::Call "kernel32::OpenProcess(i ${SYNCHRONIZE_AND_QUERY}, i 0, i r1) p .r2"
    StrCpy $7 ""
    ${If} $2 != 0
      System::Call "kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r7, *i ${NSIS_MAX_STRLEN}) i"
    ${EndIf}
    ${If} $7 != "$INSTDIR\${EXE}"
      ; Another copy, or one whose program cannot be told: not this installation's.
      ${If} $2 != 0
        System::Call "kernel32::CloseHandle(p r2)"
      ${EndIf}
      StrCpy $8 $0
      ${Continue}
    ${EndIf}
    StrCpy $WasRunning 1
    DetailPrint "$(VM_ENDING_RUNNING)"
    System::Call "user32::PostMessage(p r0, i ${WM_COMMAND}, p ${IDM_EXIT}, p 0) i"
    System::Call "kernel32::WaitForSingleObject(p r2, i ${EXIT_WAIT_MS}) i .r4"
    System::Call "kernel32::CloseHandle(p r2)"
    ${If} $4 != ${WAIT_OBJECT_0}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "$(VM_STILL_RUNNING_ASK)" \
        IDRETRY retry
      Abort "$(VM_STILL_RUNNING)"
      retry:
    ${EndIf}
    StrCpy $8 0
  ${Loop}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_VELLOMAR ""
!insertmacro CLOSE_RUNNING_VELLOMAR "un."

; Deletes the sign-in entry of ROOT only when it starts this installation's program, so that the
; entry of a copy elsewhere stays.
!macro DELETE_OWN_RUN_VALUE ROOT
  ClearErrors
  ReadRegStr $0 ${ROOT} "${RUN_KEY}" "${PRODUCT}"
  ${IfNot} ${Errors}
    ${If} $0 == "$\"$INSTDIR\${EXE}$\""
    ${OrIf} $0 == "$INSTDIR\${EXE}"
      DeleteRegValue ${ROOT} "${RUN_KEY}" "${PRODUCT}"
    ${EndIf}
  ${EndIf}
!macroend

Function RunInstalledProgram
  Exec '"$INSTDIR\${EXE}"'
FunctionEnd

Section "$(VM_SEC_PROGRAM)" SecProgram
  SectionIn RO
  Call CloseRunningVellomar
  SetOutPath "$INSTDIR"
  ; Only the shipped files: the lists, the log and the settings of an earlier version stay.
  File "${STAGE}\${EXE}"
  ; The texts of the languages besides English, one resource-only file each.
  File "${STAGE}\vellomar.*.dll"
  File "${STAGE}\guide.html"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0 \
    SW_SHOWNORMAL "" "$(VM_SHORTCUT_COMMENT)"

  ; The program keeps its settings here when it cannot write the machine's key. An empty
  ; default value creates the key; it is deleted at once and leaves the key empty.
  WriteRegStr HKCU "${SETTINGS_KEY}" "" ""
  DeleteRegValue HKCU "${SETTINGS_KEY}" ""

  WriteRegStr HKCU "${UNINST_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINST_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINST_KEY}" "EstimatedSize" $0
SectionEnd

; Sets $0 to 1 when the machine's Run key already starts this installation's program (an entry
; an earlier version or an administrator made), else 0.
!macro MACHINE_RUNS_IT_IN VIEW
  SetRegView ${VIEW}
  ClearErrors
  ReadRegStr $1 HKLM "${RUN_KEY}" "${PRODUCT}"
  ${IfNot} ${Errors}
    ${If} $1 == "$\"$INSTDIR\${EXE}$\""
    ${OrIf} $1 == "$INSTDIR\${EXE}"
      StrCpy $0 1
    ${EndIf}
  ${EndIf}
!macroend
!macro MACHINE_RUNS_IT
  StrCpy $0 0
  ; Both views: the 32-bit program's entry stands under WOW6432Node, and both start it.
  !insertmacro MACHINE_RUNS_IT_IN 32
  !insertmacro MACHINE_RUNS_IT_IN 64
  SetRegView default
!macroend

Section "$(VM_SEC_AUTOSTART)" SecAutoStart
  ; A second entry would start it twice.
  !insertmacro MACHINE_RUNS_IT
  ${If} $0 == 1
    DetailPrint "$(VM_MACHINE_STARTS_IT)"
  ${Else}
    WriteRegStr HKCU "${RUN_KEY}" "${PRODUCT}" '"$INSTDIR\${EXE}"'
  ${EndIf}
SectionEnd

;--- The browser extension's host -----------------------------------------------------------
; vellomar-host.exe relays the Vellomar extension's messages to the program. Each browser finds
; it through a JSON manifest beside the program, named under its own key of the user's.
!define TAB_HOST "com.quarnel.vellomar"
!define TAB_HOST_EXE "vellomar-host.exe"
!define TAB_HOST_MANIFEST "${TAB_HOST}.json"
!define TAB_HOST_FIREFOX_MANIFEST "${TAB_HOST}.firefox.json"
!define CHROME_HOSTS_KEY "Software\Google\Chrome\NativeMessagingHosts\${TAB_HOST}"
!define EDGE_HOSTS_KEY "Software\Microsoft\Edge\NativeMessagingHosts\${TAB_HOST}"
!define FIREFOX_HOSTS_KEY "Software\Mozilla\NativeMessagingHosts\${TAB_HOST}"

Section "-Browser extension host"
  SetOutPath "$INSTDIR"
  File "${STAGE}\${TAB_HOST_EXE}"
  File "${STAGE}\${TAB_HOST_MANIFEST}"
  File "${STAGE}\${TAB_HOST_FIREFOX_MANIFEST}"
  WriteRegStr HKCU "${CHROME_HOSTS_KEY}" "" "$INSTDIR\${TAB_HOST_MANIFEST}"
  WriteRegStr HKCU "${EDGE_HOSTS_KEY}" "" "$INSTDIR\${TAB_HOST_MANIFEST}"
  WriteRegStr HKCU "${FIREFOX_HOSTS_KEY}" "" "$INSTDIR\${TAB_HOST_FIREFOX_MANIFEST}"
SectionEnd

Section "-un.Browser extension host"
  DeleteRegKey HKCU "${CHROME_HOSTS_KEY}"
  DeleteRegKey HKCU "${EDGE_HOSTS_KEY}"
  DeleteRegKey HKCU "${FIREFOX_HOSTS_KEY}"
  Delete "$INSTDIR\${TAB_HOST_EXE}"
  Delete "$INSTDIR\${TAB_HOST_MANIFEST}"
  Delete "$INSTDIR\${TAB_HOST_FIREFOX_MANIFEST}"
SectionEnd
;---------------------------------------------------------------------------------------------

Section "-Finish"
  ${IfNot} ${SectionIsSelected} ${SecAutoStart}
    !insertmacro DELETE_OWN_RUN_VALUE HKCU
  ${EndIf}
  ; A silent update brings back the program it ended; otherwise the finish page offers it.
  ${If} ${Silent}
  ${AndIf} $WasRunning == 1
    Call RunInstalledProgram
  ${EndIf}
SectionEnd

Section "Uninstall"
  Call un.CloseRunningVellomar

  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\vellomar.*.dll"
  Delete "$INSTDIR\guide.html"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\${UNINSTALLER}"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"

  !insertmacro DELETE_OWN_RUN_VALUE HKCU
  ; The program writes the machine's entry where it may; a standard user's attempt does nothing.
  !insertmacro DELETE_OWN_RUN_VALUE HKLM
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  DeleteRegKey /ifempty HKCU "Software\Quarnel"
  DeleteRegKey HKCU "${UNINST_KEY}"

  ; The lists are the user's work: kept unless asked, and always kept by a silent uninstall.
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
    "$(VM_DELETE_LISTS_ASK)" \
    /SD IDNO IDNO keep_lists
    ; With what saves and recovery leave beside them (".tmp", ".old", ".damaged"), so that
    ; the folder goes and a later installation brings no deleted list back.
    Delete "$INSTDIR\closeit.pps"
    Delete "$INSTDIR\closeit.pps.*"
    Delete "$INSTDIR\allowit.pps"
    Delete "$INSTDIR\allowit.pps.*"
    Delete "$INSTDIR\closed.pps"
    Delete "$INSTDIR\closed.pps.*"
    Delete "$INSTDIR\browsed.pps"
    Delete "$INSTDIR\browsed.pps.*"
    Delete "$INSTDIR\vellomar.LOG"
    Delete "$INSTDIR\vellomar.LOG.*"
  keep_lists:
  RMDir "$INSTDIR"
SectionEnd

; After the sections, whose numbers it uses.
Function .onInit
  ; Installing over an earlier version keeps the user's choice about the start at sign-in.
  ClearErrors
  ReadRegStr $0 HKCU "${UNINST_KEY}" "InstallLocation"
  ${IfNot} ${Errors}
    ClearErrors
    ReadRegStr $1 HKCU "${RUN_KEY}" "${PRODUCT}"
    ${If} ${Errors}
      !insertmacro UnselectSection ${SecAutoStart}
    ${EndIf}
  ${EndIf}
  ; Said on the page with the box: the machine's entry already starts it.
  !insertmacro MACHINE_RUNS_IT
  ${If} $0 == 1
    SectionSetText ${SecAutoStart} "$(VM_SEC_AUTOSTART_MACHINE)"
  ${EndIf}
FunctionEnd
