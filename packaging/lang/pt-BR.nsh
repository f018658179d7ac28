; Português (Brasil)
!insertmacro MUI_LANGUAGE "PortugueseBR"
!define VM_LANG ${LANG_PORTUGUESEBR}
LangString VM_COMPONENTS_TOP ${VM_LANG} "O Vellomar é instalado somente para você e não precisa de direitos de administrador."
LangString VM_FINISH_TEXT ${VM_LANG} "O Vellomar está instalado. Ele fica na área de notificação, ao lado do relógio: clique com o botão direito no ícone para abrir as listas, Opções e Sair."
LangString VM_RUN_NOW ${VM_LANG} "Executar o Vellomar agora"
LangString VM_OPEN_GUIDE ${VM_LANG} "Abrir o guia do usuário (em inglês)"
LangString VM_SEC_PROGRAM ${VM_LANG} "Vellomar (obrigatório)"
LangString VM_SEC_AUTOSTART ${VM_LANG} "Iniciar o Vellomar quando eu entrar"
LangString VM_SEC_AUTOSTART_MACHINE ${VM_LANG} "Iniciar o Vellomar quando eu entrar (a chave Run do computador já faz isso)"
LangString VM_MACHINE_STARTS_IT ${VM_LANG} "A chave Run do computador já inicia o Vellomar ao entrar: nenhuma segunda entrada."
LangString VM_SHORTCUT_COMMENT ${VM_LANG} "Fecha janelas pop-up indesejadas dos navegadores"
LangString VM_ENDING_RUNNING ${VM_LANG} "Encerrando o Vellomar em execução para que ele salve suas listas..."
LangString VM_STILL_RUNNING_ASK ${VM_LANG} "O Vellomar ($INSTDIR\${EXE}) ainda está em execução e não foi encerrado quando solicitado.$\r$\n$\r$\nEncerre-o com Sair no menu do ícone na área de notificação e escolha Repetir."
LangString VM_STILL_RUNNING ${VM_LANG} "O Vellomar ainda está em execução."
LangString VM_DELETE_LISTS_ASK ${VM_LANG} "Excluir também suas listas e o log do Vellomar?$\r$\n$\r$\nAs listas (closeit.pps, allowit.pps, closed.pps, browsed.pps) e o log (vellomar.LOG) estão nesta pasta:$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nEscolha Não para mantê-los para uma instalação posterior."
!undef VM_LANG
