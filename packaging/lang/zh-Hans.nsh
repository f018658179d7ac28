; 简体中文
!insertmacro MUI_LANGUAGE "SimpChinese"
!define VM_LANG ${LANG_SIMPCHINESE}
LangString VM_COMPONENTS_TOP ${VM_LANG} "Vellomar 仅为您安装，不需要管理员权限。"
LangString VM_FINISH_TEXT ${VM_LANG} "Vellomar 已安装。它位于时钟旁边的通知区域中：右键单击其图标可打开列表、“选项”和“退出”。"
LangString VM_RUN_NOW ${VM_LANG} "立即运行 Vellomar"
LangString VM_OPEN_GUIDE ${VM_LANG} "打开用户指南（英文）"
LangString VM_SEC_PROGRAM ${VM_LANG} "Vellomar（必需）"
LangString VM_SEC_AUTOSTART ${VM_LANG} "登录时启动 Vellomar"
LangString VM_SEC_AUTOSTART_MACHINE ${VM_LANG} "登录时启动 Vellomar（计算机的 Run 注册表项已这样设置）"
LangString VM_MACHINE_STARTS_IT ${VM_LANG} "计算机的 Run 注册表项已在登录时启动 Vellomar：不再添加第二项。"
LangString VM_SHORTCUT_COMMENT ${VM_LANG} "关闭不需要的浏览器弹出窗口"
LangString VM_ENDING_RUNNING ${VM_LANG} "正在关闭运行中的 Vellomar，以便它保存其列表..."
LangString VM_STILL_RUNNING_ASK ${VM_LANG} "Vellomar ($INSTDIR\${EXE}) 仍在运行，请求后未退出。$\r$\n$\r$\n请在其通知区域图标的菜单中选择“退出”将其关闭，然后选择“重试”。"
LangString VM_STILL_RUNNING ${VM_LANG} "Vellomar 仍在运行。"
LangString VM_DELETE_LISTS_ASK ${VM_LANG} "是否同时删除您的 Vellomar 列表和日志？$\r$\n$\r$\n列表 (closeit.pps、allowit.pps、closed.pps、browsed.pps) 和日志 (vellomar.LOG) 位于此文件夹中：$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\n选择“否”可保留它们，供以后安装时使用。"
!undef VM_LANG
