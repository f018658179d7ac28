; Deutsch
!insertmacro MUI_LANGUAGE "German"
!define VM_LANG ${LANG_GERMAN}
LangString VM_COMPONENTS_TOP ${VM_LANG} "Vellomar wird nur für Sie installiert und benötigt keine Administratorrechte."
LangString VM_FINISH_TEXT ${VM_LANG} "Vellomar ist installiert. Es befindet sich im Infobereich neben der Uhr: Klicken Sie mit der rechten Maustaste auf das Symbol, um die Listen, „Optionen“ und „Beenden“ zu erreichen."
LangString VM_RUN_NOW ${VM_LANG} "Vellomar jetzt starten"
LangString VM_OPEN_GUIDE ${VM_LANG} "Benutzerhandbuch öffnen (auf Englisch)"
LangString VM_SEC_PROGRAM ${VM_LANG} "Vellomar (erforderlich)"
LangString VM_SEC_AUTOSTART ${VM_LANG} "Vellomar bei der Anmeldung starten"
LangString VM_SEC_AUTOSTART_MACHINE ${VM_LANG} "Vellomar bei der Anmeldung starten (geschieht bereits über den Run-Schlüssel des Computers)"
LangString VM_MACHINE_STARTS_IT ${VM_LANG} "Der Run-Schlüssel des Computers startet Vellomar bereits bei der Anmeldung: kein zweiter Eintrag."
LangString VM_SHORTCUT_COMMENT ${VM_LANG} "Schließt unerwünschte Pop-up-Fenster von Browsern"
LangString VM_ENDING_RUNNING ${VM_LANG} "Das laufende Vellomar wird beendet, damit es seine Listen speichert..."
LangString VM_STILL_RUNNING_ASK ${VM_LANG} "Vellomar ($INSTDIR\${EXE}) wird noch ausgeführt und wurde auf Anforderung nicht beendet.$\r$\n$\r$\nBeenden Sie es im Menü seines Symbols im Infobereich mit „Beenden“, und klicken Sie dann auf „Wiederholen“."
LangString VM_STILL_RUNNING ${VM_LANG} "Vellomar wird noch ausgeführt."
LangString VM_DELETE_LISTS_ASK ${VM_LANG} "Auch Ihre Vellomar-Listen und das Protokoll löschen?$\r$\n$\r$\nDie Listen (closeit.pps, allowit.pps, closed.pps, browsed.pps) und das Protokoll (vellomar.LOG) befinden sich in diesem Ordner:$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nWählen Sie „Nein“, um sie für eine spätere Installation zu behalten."
!undef VM_LANG
