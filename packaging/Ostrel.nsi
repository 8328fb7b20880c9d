; The installer of Ostrel, built by scripts/windows-build:
;   makensis -DVERSION=1.0.0 -DSTAGE=<folder of cmake --install> -DOUTFILE=<setup.exe>
;            -DFILELIST=<the Delete and RMDir lines of what STAGE holds>
; /S installs without questions.

; A 64-bit installer: it runs where the programs run.
Target amd64-unicode
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define WORKDIR "c:\btmp"
!define STORE "${WORKDIR}\dbOstrel.db"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Ostrel"

Name "Ostrel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Ostrel"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
BrandingText "Ostrel ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1040 "ProductName" "Ostrel"
VIAddVersionKey /LANG=1040 "FileDescription" "Installazione di Ostrel"
VIAddVersionKey /LANG=1040 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "LegalCopyright" ""

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\LEGGIMI.txt"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Italian"

; A program that runs keeps its files: Windows would neither replace nor
; remove them, and the installation or removal would be half done. Such a
; file cannot be opened for writing; the user is asked to close it first.
!macro CHECK_NOT_RUNNING UN
Function ${UN}checkNotRunning
    ${Do}
        StrCpy $R0 ""
        ${ForEach} $R1 1 2 + 1
            ${If} $R1 == 1
                StrCpy $R2 "Ostrel.exe"
            ${Else}
                StrCpy $R2 "ostrelctl.exe"
            ${EndIf}
            ${If} ${FileExists} "$INSTDIR\$R2"
                ClearErrors
                FileOpen $R3 "$INSTDIR\$R2" a
                ${If} ${Errors}
                    StrCpy $R0 "$R2"
                ${Else}
                    FileClose $R3
                ${EndIf}
            ${EndIf}
        ${Next}
        ${If} $R0 == ""
            Return
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "Ostrel è in uso ($INSTDIR\$R0): chiudere il programma, e i prompt dei comandi in cui lavora ostrelctl, poi premere Riprova." \
            /SD IDCANCEL IDRETRY retry
        SetErrorLevel 2
        Quit
    retry:
    ${Loop}
FunctionEnd
!macroend
!insertmacro CHECK_NOT_RUNNING ""
!insertmacro CHECK_NOT_RUNNING "un."

Section "Ostrel"
    SetShellVarContext all
    Call checkNotRunning
    SetOutPath "$INSTDIR"
    File /r "${STAGE}/*.*"

    ; The work folder: the templates go there; one the user changed after
    ; the last installation is newer than ours and stays.
    CreateDirectory "${WORKDIR}"
    SetOutPath "${WORKDIR}"
    SetOverwrite ifnewer
    File "${STAGE}/modelli/*.html"
    SetOverwrite on
    ; The program never creates a store; the first installation gives it an empty one.
    ${IfNot} ${FileExists} "${STORE}"
        ExecWait '"$INSTDIR\ostrelctl.exe" create-store "${STORE}"' $0
        ${If} $0 != 0
            DetailPrint "Impossibile creare l'archivio ${STORE} (codice $0)."
        ${EndIf}
    ${EndIf}

    ; The shortcut starts the program in the work folder (the output path),
    ; where its settings file lives.
    SetOutPath "${WORKDIR}"
    CreateShortcut "$SMPROGRAMS\Ostrel.lnk" "$INSTDIR\Ostrel.exe" "" "$INSTDIR\Ostrel.exe" 0 \
        SW_SHOWNORMAL "" "Riaccertamento straordinario dei residui"
    ${If} ${FileExists} "$INSTDIR\guida\index.html"
        CreateShortcut "$SMPROGRAMS\Guida di Ostrel.lnk" "$INSTDIR\guida\index.html" "" "" 0 \
            SW_SHOWNORMAL "" "La guida di Ostrel per l'ufficio"
    ${EndIf}

    WriteUninstaller "$INSTDIR\Disinstalla.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Ostrel"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Ostrel.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Disinstalla.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Disinstalla.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only the files the installer put into the program's folder: a folder chosen
; by the user may hold other things, and c:\btmp\ with the store stays whole.
Function un.onInit
    Call un.checkNotRunning
FunctionEnd

Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\Ostrel.lnk"
    Delete "$SMPROGRAMS\Guida di Ostrel.lnk"
    !include "${FILELIST}"
    ; Whatever still holds a program: the uninstaller stays, to be run again.
    ${If} ${FileExists} "$INSTDIR\Ostrel.exe"
    ${OrIf} ${FileExists} "$INSTDIR\ostrelctl.exe"
        SetErrorLevel 2
        MessageBox MB_OK|MB_ICONSTOP "Non è stato possibile togliere tutti i file da $INSTDIR: chiudere Ostrel e disinstallare di nuovo." /SD IDOK
        Abort
    ${EndIf}
    Delete "$INSTDIR\Disinstalla.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
