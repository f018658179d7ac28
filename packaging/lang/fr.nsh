; Français
!insertmacro MUI_LANGUAGE "French"
!define VM_LANG ${LANG_FRENCH}
LangString VM_COMPONENTS_TOP ${VM_LANG} "Vellomar est installé pour vous seul ; il ne nécessite aucun droit d'administrateur."
LangString VM_FINISH_TEXT ${VM_LANG} "Vellomar est installé. Il se trouve dans la zone de notification, à côté de l'horloge : cliquez avec le bouton droit sur son icône pour accéder aux listes, à Options et à Quitter."
LangString VM_RUN_NOW ${VM_LANG} "Lancer Vellomar maintenant"
LangString VM_OPEN_GUIDE ${VM_LANG} "Ouvrir le guide de l'utilisateur (en anglais)"
LangString VM_SEC_PROGRAM ${VM_LANG} "Vellomar (requis)"
LangString VM_SEC_AUTOSTART ${VM_LANG} "Démarrer Vellomar à l'ouverture de session"
LangString VM_SEC_AUTOSTART_MACHINE ${VM_LANG} "Démarrer Vellomar à l'ouverture de session (la clé Run de l'ordinateur le fait déjà)"
LangString VM_MACHINE_STARTS_IT ${VM_LANG} "La clé Run de l'ordinateur démarre déjà Vellomar à l'ouverture de session : aucune deuxième entrée."
LangString VM_SHORTCUT_COMMENT ${VM_LANG} "Ferme les fenêtres publicitaires (pop-up) indésirables des navigateurs"
LangString VM_ENDING_RUNNING ${VM_LANG} "Fermeture de Vellomar en cours d'exécution, pour qu'il enregistre ses listes..."
LangString VM_STILL_RUNNING_ASK ${VM_LANG} "Vellomar ($INSTDIR\${EXE}) est toujours en cours d'exécution et ne s'est pas fermé à la demande.$\r$\n$\r$\nFermez-le avec Quitter dans le menu de son icône de la zone de notification, puis choisissez Recommencer."
LangString VM_STILL_RUNNING ${VM_LANG} "Vellomar est toujours en cours d'exécution."
LangString VM_DELETE_LISTS_ASK ${VM_LANG} "Supprimer également vos listes et le journal de Vellomar ?$\r$\n$\r$\nLes listes (closeit.pps, allowit.pps, closed.pps, browsed.pps) et le journal (vellomar.LOG) se trouvent dans ce dossier :$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nChoisissez Non pour les conserver en vue d'une installation ultérieure."
!undef VM_LANG
