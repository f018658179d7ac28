; English: the installer's own texts. The first language inserted is the one for a Windows
; display language that has none of its own.
!insertmacro MUI_LANGUAGE "English"
!define VM_LANG ${LANG_ENGLISH}
LangString VM_COMPONENTS_TOP ${VM_LANG} "Vellomar is installed for you alone; it needs no administrator rights."
LangString VM_FINISH_TEXT ${VM_LANG} "Vellomar is installed. It lives in the notification area beside the clock: right-click its icon for the lists, Options and Exit."
LangString VM_RUN_NOW ${VM_LANG} "Run Vellomar now"
LangString VM_OPEN_GUIDE ${VM_LANG} "Open the user guide"
LangString VM_SEC_PROGRAM ${VM_LANG} "Vellomar (required)"
LangString VM_SEC_AUTOSTART ${VM_LANG} "Start Vellomar when I sign in"
LangString VM_SEC_AUTOSTART_MACHINE ${VM_LANG} "Start Vellomar when I sign in (the machine's Run key already does)"
LangString VM_MACHINE_STARTS_IT ${VM_LANG} "The machine's Run key already starts Vellomar at sign-in: no second entry."
LangString VM_SHORTCUT_COMMENT ${VM_LANG} "Closes unwanted pop-up browser windows"
LangString VM_ENDING_RUNNING ${VM_LANG} "Ending the running Vellomar so that it saves its lists..."
LangString VM_STILL_RUNNING_ASK ${VM_LANG} "Vellomar ($INSTDIR\${EXE}) is still running and did not end when asked.$\r$\n$\r$\nEnd it with Exit in its tray menu, then choose Retry."
LangString VM_STILL_RUNNING ${VM_LANG} "Vellomar is still running."
LangString VM_DELETE_LISTS_ASK ${VM_LANG} "Also delete your Vellomar lists and log?$\r$\n$\r$\nThe lists (closeit.pps, allowit.pps, closed.pps, browsed.pps) and the log (vellomar.LOG) are in this folder:$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nChoose No to keep them for a later installation."
!undef VM_LANG
