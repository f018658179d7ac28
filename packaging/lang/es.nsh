; Español (the modern sort, LANGID 0x0C0A; every other Spanish of Windows takes it too)
!insertmacro MUI_LANGUAGE "SpanishInternational"
!define VM_LANG ${LANG_SPANISHINTERNATIONAL}
LangString VM_COMPONENTS_TOP ${VM_LANG} "Vellomar se instala solo para usted; no necesita permisos de administrador."
LangString VM_FINISH_TEXT ${VM_LANG} "Vellomar está instalado. Se encuentra en el área de notificación, junto al reloj: haga clic con el botón secundario en su icono para abrir las listas, Opciones y Salir."
LangString VM_RUN_NOW ${VM_LANG} "Ejecutar Vellomar ahora"
LangString VM_OPEN_GUIDE ${VM_LANG} "Abrir la guía del usuario (en inglés)"
LangString VM_SEC_PROGRAM ${VM_LANG} "Vellomar (obligatorio)"
LangString VM_SEC_AUTOSTART ${VM_LANG} "Iniciar Vellomar al iniciar sesión"
LangString VM_SEC_AUTOSTART_MACHINE ${VM_LANG} "Iniciar Vellomar al iniciar sesión (la clave Run del equipo ya lo hace)"
LangString VM_MACHINE_STARTS_IT ${VM_LANG} "La clave Run del equipo ya inicia Vellomar al iniciar sesión: no se crea una segunda entrada."
LangString VM_SHORTCUT_COMMENT ${VM_LANG} "Cierra las ventanas emergentes no deseadas de los navegadores"
LangString VM_ENDING_RUNNING ${VM_LANG} "Cerrando Vellomar, que está en ejecución, para que guarde sus listas..."
LangString VM_STILL_RUNNING_ASK ${VM_LANG} "Vellomar ($INSTDIR\${EXE}) sigue en ejecución y no se cerró cuando se le pidió.$\r$\n$\r$\nCiérrelo con Salir en el menú de su icono del área de notificación y, a continuación, elija Reintentar."
LangString VM_STILL_RUNNING ${VM_LANG} "Vellomar sigue en ejecución."
LangString VM_DELETE_LISTS_ASK ${VM_LANG} "¿Eliminar también sus listas y el registro de Vellomar?$\r$\n$\r$\nLas listas (closeit.pps, allowit.pps, closed.pps, browsed.pps) y el registro (vellomar.LOG) están en esta carpeta:$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nElija No para conservarlos para una instalación posterior."
!undef VM_LANG
