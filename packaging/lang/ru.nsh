; Русский
!insertmacro MUI_LANGUAGE "Russian"
!define VM_LANG ${LANG_RUSSIAN}
LangString VM_COMPONENTS_TOP ${VM_LANG} "Vellomar устанавливается только для вас и не требует прав администратора."
LangString VM_FINISH_TEXT ${VM_LANG} "Vellomar установлен. Он находится в области уведомлений рядом с часами: щелкните его значок правой кнопкой мыши, чтобы открыть списки, «Параметры» и «Выход»."
LangString VM_RUN_NOW ${VM_LANG} "Запустить Vellomar сейчас"
LangString VM_OPEN_GUIDE ${VM_LANG} "Открыть руководство (на английском)"
LangString VM_SEC_PROGRAM ${VM_LANG} "Vellomar (обязательно)"
LangString VM_SEC_AUTOSTART ${VM_LANG} "Запускать Vellomar при входе в систему"
LangString VM_SEC_AUTOSTART_MACHINE ${VM_LANG} "Запускать Vellomar при входе в систему (это уже делает раздел Run компьютера)"
LangString VM_MACHINE_STARTS_IT ${VM_LANG} "Раздел Run компьютера уже запускает Vellomar при входе в систему: вторая запись не создается."
LangString VM_SHORTCUT_COMMENT ${VM_LANG} "Закрывает нежелательные всплывающие окна браузеров"
LangString VM_ENDING_RUNNING ${VM_LANG} "Завершение работы запущенного Vellomar, чтобы он сохранил свои списки..."
LangString VM_STILL_RUNNING_ASK ${VM_LANG} "Vellomar ($INSTDIR\${EXE}) все еще работает и не завершился по запросу.$\r$\n$\r$\nЗавершите его командой «Выход» в меню его значка в области уведомлений, а затем нажмите «Повторить»."
LangString VM_STILL_RUNNING ${VM_LANG} "Vellomar все еще работает."
LangString VM_DELETE_LISTS_ASK ${VM_LANG} "Удалить также ваши списки и журнал Vellomar?$\r$\n$\r$\nСписки (closeit.pps, allowit.pps, closed.pps, browsed.pps) и журнал (vellomar.LOG) находятся в этой папке:$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nВыберите «Нет», чтобы сохранить их для последующей установки."
!undef VM_LANG
