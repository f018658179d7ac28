; 日本語
!insertmacro MUI_LANGUAGE "Japanese"
!define VM_LANG ${LANG_JAPANESE}
LangString VM_COMPONENTS_TOP ${VM_LANG} "Vellomar は現在のユーザーだけにインストールされます。管理者権限は必要ありません。"
LangString VM_FINISH_TEXT ${VM_LANG} "Vellomar のインストールが完了しました。Vellomar は時計の横の通知領域に常駐します。アイコンを右クリックすると、リスト、[オプション]、[終了] を使用できます。"
LangString VM_RUN_NOW ${VM_LANG} "今すぐ Vellomar を実行する"
LangString VM_OPEN_GUIDE ${VM_LANG} "ユーザー ガイドを開く (英語)"
LangString VM_SEC_PROGRAM ${VM_LANG} "Vellomar (必須)"
LangString VM_SEC_AUTOSTART ${VM_LANG} "サインイン時に Vellomar を起動する"
LangString VM_SEC_AUTOSTART_MACHINE ${VM_LANG} "サインイン時に Vellomar を起動する (コンピューターの Run キーで設定済み)"
LangString VM_MACHINE_STARTS_IT ${VM_LANG} "コンピューターの Run キーにより、サインイン時に Vellomar が既に起動されます。2 つ目のエントリは作成しません。"
LangString VM_SHORTCUT_COMMENT ${VM_LANG} "不要なブラウザーのポップアップ ウィンドウを閉じます"
LangString VM_ENDING_RUNNING ${VM_LANG} "リストを保存させるため、実行中の Vellomar を終了しています..."
LangString VM_STILL_RUNNING_ASK ${VM_LANG} "Vellomar ($INSTDIR\${EXE}) はまだ実行中で、終了の要求に応答しませんでした。$\r$\n$\r$\n通知領域のアイコンのメニューで [終了] を選んで Vellomar を終了してから、[再試行] を選んでください。"
LangString VM_STILL_RUNNING ${VM_LANG} "Vellomar はまだ実行中です。"
LangString VM_DELETE_LISTS_ASK ${VM_LANG} "Vellomar のリストとログも削除しますか?$\r$\n$\r$\nリスト (closeit.pps、allowit.pps、closed.pps、browsed.pps) とログ (vellomar.LOG) は次のフォルダーにあります:$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\n後でインストールするときのために残しておくには、[いいえ] を選んでください。"
!undef VM_LANG
