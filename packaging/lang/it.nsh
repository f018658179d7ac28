; Italiano
!insertmacro MUI_LANGUAGE "Italian"
!define VM_LANG ${LANG_ITALIAN}
LangString VM_COMPONENTS_TOP ${VM_LANG} "Vellomar viene installato solo per te e non richiede diritti di amministratore."
LangString VM_FINISH_TEXT ${VM_LANG} "Vellomar è installato. Si trova nell'area di notifica accanto all'orologio: fai clic con il pulsante destro del mouse sulla sua icona per gli elenchi, Opzioni ed Esci."
LangString VM_RUN_NOW ${VM_LANG} "Avvia Vellomar ora"
LangString VM_OPEN_GUIDE ${VM_LANG} "Apri la guida utente (in inglese)"
LangString VM_SEC_PROGRAM ${VM_LANG} "Vellomar (obbligatorio)"
LangString VM_SEC_AUTOSTART ${VM_LANG} "Avvia Vellomar all'accesso"
LangString VM_SEC_AUTOSTART_MACHINE ${VM_LANG} "Avvia Vellomar all'accesso (lo fa già la chiave Run del computer)"
LangString VM_MACHINE_STARTS_IT ${VM_LANG} "La chiave Run del computer avvia già Vellomar all'accesso: nessuna seconda voce."
LangString VM_SHORTCUT_COMMENT ${VM_LANG} "Chiude le finestre pop-up indesiderate dei browser"
LangString VM_ENDING_RUNNING ${VM_LANG} "Chiusura di Vellomar in esecuzione, perché salvi i suoi elenchi..."
LangString VM_STILL_RUNNING_ASK ${VM_LANG} "Vellomar ($INSTDIR\${EXE}) è ancora in esecuzione e non si è chiuso quando richiesto.$\r$\n$\r$\nChiudilo con Esci nel menu della sua icona nell'area di notifica, quindi scegli Riprova."
LangString VM_STILL_RUNNING ${VM_LANG} "Vellomar è ancora in esecuzione."
LangString VM_DELETE_LISTS_ASK ${VM_LANG} "Eliminare anche gli elenchi e il registro di Vellomar?$\r$\n$\r$\nGli elenchi (closeit.pps, allowit.pps, closed.pps, browsed.pps) e il registro (vellomar.LOG) si trovano in questa cartella:$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nScegli No per conservarli per un'installazione successiva."
!undef VM_LANG
