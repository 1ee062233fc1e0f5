<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>FakeInputInjector</name>
    <message>
        <source>Paste the text you dictated</source>
        <translation>Den diktierten Text einfügen</translation>
    </message>
</context>
<context>
    <name>HistoryOpening</name>
    <message>
        <source>The history cannot be kept: %1. New entries are kept until DictraDesk quits.</source>
        <translation>Der Verlauf kann nicht gespeichert werden: %1. Neue Einträge bleiben erhalten, bis DictraDesk beendet wird.</translation>
    </message>
    <message>
        <source>The history cannot be kept: %1. The earlier history is shown as it was; new entries are kept until DictraDesk quits.</source>
        <translation>Der Verlauf kann nicht gespeichert werden: %1. Der bisherige Verlauf wird unverändert angezeigt; neue Einträge bleiben erhalten, bis DictraDesk beendet wird.</translation>
    </message>
    <message>
        <source>%1 is in use by another program</source>
        <translation>%1 wird von einem anderen Programm verwendet</translation>
    </message>
    <message>
        <source>the unreadable part of the earlier history could not be copied aside</source>
        <translation>der unlesbare Teil des bisherigen Verlaufs konnte nicht gesichert werden</translation>
    </message>
    <message>
        <source>the folder %1 cannot be created</source>
        <translation>der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>The history database was damaged. It is kept as %1 and a new one was started.</source>
        <translation>Die Verlaufsdatenbank war beschädigt. Sie wurde als %1 aufbewahrt und eine neue angelegt.</translation>
    </message>
    <message>
        <source>%1 is damaged and could not be moved aside</source>
        <translation>%1 ist beschädigt und konnte nicht beiseitegelegt werden</translation>
    </message>
    <message>
        <source>%1 could not be opened</source>
        <translation>%1 konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>The history cannot be changed: %1 is in use by another program. It is shown as it is; new entries are kept until DictraDesk quits.</source>
        <translation>Der Verlauf kann nicht geändert werden: %1 wird von einem anderen Programm verwendet. Er wird unverändert angezeigt; neue Einträge bleiben erhalten, bis DictraDesk beendet wird.</translation>
    </message>
</context>
<context>
    <name>PlatformFactory</name>
    <message>
        <source>DictraDesk needs a step from you</source>
        <translation>DictraDesk braucht einen Schritt von Ihnen</translation>
    </message>
    <message>
        <source>DictraDesk cannot paste for you</source>
        <translation>DictraDesk kann nicht für Sie einfügen</translation>
    </message>
    <message>
        <source>Remote control of the keyboard was declined: the text stays on the clipboard, paste it with Ctrl+V.</source>
        <translation>Die Fernsteuerung der Tastatur wurde abgelehnt: Der Text bleibt in der Zwischenablage, fügen Sie ihn mit Ctrl+V ein.</translation>
    </message>
</context>
<context>
    <name>RecordingError</name>
    <message>
        <source>Your keyring is locked. Unlock it when asked, then press the hotkey again.</source>
        <translation>Ihr Schlüsselbund ist gesperrt. Entsperren Sie ihn, wenn Sie gefragt werden, und drücken Sie dann das Tastenkürzel erneut.</translation>
    </message>
    <message>
        <source>No keyring service is running. Start one (for example gnome-keyring or KWallet) so that DictraDesk can read your API key.</source>
        <translation>Es läuft kein Schlüsselbunddienst. Starten Sie einen (zum Beispiel gnome-keyring oder KWallet), damit DictraDesk Ihren API-Schlüssel lesen kann.</translation>
    </message>
    <message>
        <source>The service does not offer the model %1 to this key (it may have been retired, or your project has no access to it). Choose another model in Settings.</source>
        <translation>Der Dienst bietet das Modell %1 für diesen Schlüssel nicht an (es wurde vielleicht eingestellt, oder Ihr Projekt hat keinen Zugriff darauf). Wählen Sie in den Einstellungen ein anderes Modell.</translation>
    </message>
    <message>
        <source>Nothing was heard</source>
        <translation>Es war nichts zu hören</translation>
    </message>
</context>
<context>
    <name>SettingsTexts</name>
    <message>
        <source>Your API key is stored securely in the system keyring</source>
        <translation>Ihr API-Schlüssel wird sicher im Schlüsselbund des Systems gespeichert</translation>
    </message>
    <message>
        <source>Couldn&apos;t store the key in the system keyring. Hotkey and output mode were saved.</source>
        <translation>Der Schlüssel konnte nicht im Schlüsselbund des Systems gespeichert werden. Tastenkürzel und Ausgabemodus wurden gespeichert.</translation>
    </message>
    <message>
        <source>Most PC keyboards don&apos;t report Fn to the system; if nothing happens, pick another shortcut.</source>
        <translation>Die meisten PC-Tastaturen melden Fn nicht an das System; wenn nichts passiert, wählen Sie ein anderes Tastenkürzel.</translation>
    </message>
    <message>
        <source>Auto-paste</source>
        <translation>Automatisch einfügen</translation>
    </message>
    <message>
        <source>Copy to clipboard only</source>
        <translation>Nur in die Zwischenablage kopieren</translation>
    </message>
    <message>
        <source>Copies text, you paste manually</source>
        <translation>Kopiert den Text, Sie fügen ihn selbst ein</translation>
    </message>
    <message>
        <source>Simulates Ctrl+V after copying</source>
        <translation>Drückt nach dem Kopieren Ctrl+V</translation>
    </message>
</context>
<context>
    <name>TextRules</name>
    <message>
        <source>no &quot;=&gt;&quot; between the two sides</source>
        <translation>kein „=&gt;“ zwischen den beiden Seiten</translation>
    </message>
    <message>
        <source>nothing before &quot;=&gt;&quot;</source>
        <translation>nichts vor „=&gt;“</translation>
    </message>
    <message>
        <source>nothing after &quot;=&gt;&quot;</source>
        <translation>nichts nach „=&gt;“</translation>
    </message>
    <message>
        <source>Couldn&apos;t open the file: %1</source>
        <translation>Die Datei ließ sich nicht öffnen: %1</translation>
    </message>
    <message>
        <source>The file is larger than %1 MiB</source>
        <translation>Die Datei ist größer als %1 MiB</translation>
    </message>
    <message>
        <source>Couldn&apos;t read the file: %1</source>
        <translation>Die Datei ließ sich nicht lesen: %1</translation>
    </message>
    <message>
        <source>The file is not a text file</source>
        <translation>Die Datei ist keine Textdatei</translation>
    </message>
    <message>
        <source>The file is not UTF-8 text</source>
        <translation>Die Datei ist kein UTF-8-Text</translation>
    </message>
    <message>
        <source>Couldn&apos;t write the file: %1</source>
        <translation>Die Datei ließ sich nicht schreiben: %1</translation>
    </message>
</context>
<context>
    <name>WaylandPermissions</name>
    <message>
        <source>The desktop did not let DictraDesk type for you (remote control declined or not offered): the text is put on the clipboard, paste it yourself with Ctrl+V. Restart DictraDesk to be asked again.</source>
        <translation>Der Desktop lässt DictraDesk nicht für Sie tippen (Fernsteuerung abgelehnt oder nicht angeboten): Der Text kommt in die Zwischenablage, fügen Sie ihn selbst mit Ctrl+V ein. Starten Sie DictraDesk neu, um erneut gefragt zu werden.</translation>
    </message>
    <message>
        <source>This compositor offers no virtual keyboard, so DictraDesk cannot paste for you: the text is put on the clipboard, paste it yourself with Ctrl+V.</source>
        <translation>Dieser Compositor bietet keine virtuelle Tastatur, daher kann DictraDesk nicht für Sie einfügen: Der Text kommt in die Zwischenablage, fügen Sie ihn selbst mit Ctrl+V ein.</translation>
    </message>
    <message>
        <source>This compositor does not let background apps set the clipboard (no data-control protocol): copy the text from DictraDesk&apos;s history instead.</source>
        <translation>Dieser Compositor lässt Hintergrundprogramme die Zwischenablage nicht setzen (kein data-control-Protokoll): Kopieren Sie den Text stattdessen aus dem Verlauf von DictraDesk.</translation>
    </message>
    <message>
        <source>This compositor offers no overlay layer (layer-shell): the pill is an ordinary window, which the compositor may tile or focus.</source>
        <translation>Dieser Compositor bietet keine Overlay-Ebene (layer-shell): Die Pille ist ein gewöhnliches Fenster, das der Compositor kacheln oder fokussieren kann.</translation>
    </message>
</context>
<context>
    <name>dictra::AddAPIKeyView</name>
    <message>
        <source>Add your OpenAI API key to continue</source>
        <translation>Fügen Sie Ihren OpenAI-API-Schlüssel hinzu, um fortzufahren</translation>
    </message>
    <message>
        <source>How to get an API key</source>
        <translation>So erhalten Sie einen API-Schlüssel</translation>
    </message>
    <message>
        <source>Your API Key</source>
        <translation>Ihr API-Schlüssel</translation>
    </message>
    <message>
        <source>Show or hide the key</source>
        <translation>Schlüssel anzeigen oder verbergen</translation>
    </message>
    <message>
        <source>Your key is stored locally and never shared.</source>
        <translation>Ihr Schlüssel wird lokal gespeichert und nie weitergegeben.</translation>
    </message>
    <message>
        <source>Made with care by</source>
        <translation>Mit Sorgfalt gemacht von</translation>
    </message>
    <message>
        <source>the DictraDesk project</source>
        <translation>dem DictraDesk-Projekt</translation>
    </message>
    <message>
        <source>API key should start with &apos;%1&apos;</source>
        <translation>Der API-Schlüssel sollte mit „%1“ beginnen</translation>
    </message>
    <message>
        <source>API key seems too short</source>
        <translation>Der API-Schlüssel scheint zu kurz zu sein</translation>
    </message>
    <message>
        <source>Failed to save API key</source>
        <translation>Der API-Schlüssel konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Validating...</source>
        <translation>Wird geprüft...</translation>
    </message>
    <message>
        <source>Save API Key</source>
        <translation>API-Schlüssel speichern</translation>
    </message>
    <message>
        <source>Dictra is free to use with your own key. Getting an API key takes less than a minute.</source>
        <translation>Mit Ihrem eigenen Schlüssel ist Dictra kostenlos. Einen API-Schlüssel zu erhalten dauert weniger als eine Minute.</translation>
    </message>
</context>
<context>
    <name>dictra::AddAPIKeyWindow</name>
    <message>
        <source>Add API Key</source>
        <translation>API-Schlüssel hinzufügen</translation>
    </message>
</context>
<context>
    <name>dictra::AppDelegate</name>
    <message>
        <source>DictraDesk could not save your history</source>
        <translation>DictraDesk konnte Ihren Verlauf nicht speichern</translation>
    </message>
    <message>
        <source>Open Dashboard</source>
        <translation>Übersicht öffnen</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <source>Quit Dictra</source>
        <translation>Dictra beenden</translation>
    </message>
    <message>
        <source>Bind your hotkey once in %1: holding it should run &apos;dictradesk start&apos;, releasing it &apos;dictradesk stop&apos;. Settings shows the exact lines to copy.</source>
        <translation>Legen Sie Ihr Tastenkürzel einmalig in %1 fest: Gedrückt halten soll „dictradesk start“ ausführen, Loslassen „dictradesk stop“. Die Einstellungen zeigen die genauen Zeilen zum Kopieren.</translation>
    </message>
    <message>
        <source>your desktop&apos;s keyboard settings</source>
        <translation>den Tastatureinstellungen Ihres Desktops</translation>
    </message>
    <message>
        <source>DictraDesk needs a step from you</source>
        <translation>DictraDesk braucht einen Schritt von Ihnen</translation>
    </message>
    <message>
        <source>DictraDesk&apos;s history</source>
        <translation>Verlauf von DictraDesk</translation>
    </message>
    <message>
        <source>DictraDesk now uses %1</source>
        <translation>DictraDesk verwendet jetzt %1</translation>
    </message>
    <message>
        <source>OpenAI shuts %1 down on 26 February 2027, so your dictations now go to %2. You can choose another model in Settings.</source>
        <translation>OpenAI stellt %1 am 26. Februar 2027 ab, daher gehen Ihre Diktate jetzt an %2. In den Einstellungen können Sie ein anderes Modell wählen.</translation>
    </message>
    <message>
        <source>Switch to %1 in Settings to keep dictating.</source>
        <translation>Wechseln Sie in den Einstellungen zu %1, um weiter zu diktieren.</translation>
    </message>
    <message>
        <source>Choose another model in Settings to keep dictating.</source>
        <translation>Wählen Sie in den Einstellungen ein anderes Modell, um weiter zu diktieren.</translation>
    </message>
    <message>
        <source>Nothing has been transcribed yet</source>
        <translation>Es wurde noch nichts transkribiert</translation>
    </message>
    <message>
        <source>Transcribe a File</source>
        <translation>Datei transkribieren</translation>
    </message>
    <message>
        <source>Audio and video (*.mp3 *.m4a *.wav *.ogg *.opus *.flac *.webm *.mp4 *.mkv *.mov *.avi *.aac *.wma *.mpeg *.mpga);;All files (*)</source>
        <translation>Audio und Video (*.mp3 *.m4a *.wav *.ogg *.opus *.flac *.webm *.mp4 *.mkv *.mov *.avi *.aac *.wma *.mpeg *.mpga);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Cancelled. Nothing was kept.</source>
        <translation>Abgebrochen. Nichts wurde behalten.</translation>
    </message>
    <message>
        <source>Done: the text is on the clipboard and in the history.</source>
        <translation>Fertig: Der Text ist in der Zwischenablage und im Verlauf.</translation>
    </message>
    <message>
        <source>Done: the text is in the history (the clipboard could not be written).</source>
        <translation>Fertig: Der Text ist im Verlauf (die Zwischenablage konnte nicht beschrieben werden).</translation>
    </message>
    <message>
        <source>A file is being transcribed already</source>
        <translation>Es wird bereits eine Datei transkribiert</translation>
    </message>
    <message>
        <source>Paste last transcription</source>
        <translation>Letzte Transkription einfügen</translation>
    </message>
    <message>
        <source>Transcribe a file…</source>
        <translation>Datei transkribieren…</translation>
    </message>
    <message>
        <source>Choose another chat model for tidying your dictation in Settings.</source>
        <translation>Wählen Sie in den Einstellungen ein anderes Chat-Modell für die Aufbereitung Ihres Diktats.</translation>
    </message>
    <message>
        <source>Paste again</source>
        <translation>Erneut einfügen</translation>
    </message>
    <message>
        <source>Edit selection</source>
        <translation>Auswahl bearbeiten</translation>
    </message>
</context>
<context>
    <name>dictra::ChoiceControl</name>
    <message>
        <source>This desktop cannot bind %1: %2</source>
        <translation>Dieser Desktop kann %1 nicht belegen: %2</translation>
    </message>
</context>
<context>
    <name>dictra::ChordRecorder</name>
    <message>
        <source>Press the keys of the new hotkey</source>
        <translation>Drücken Sie die Tasten des neuen Tastenkürzels</translation>
    </message>
    <message>
        <source>Press the keys of your hotkey (Esc cancels)</source>
        <translation>Drücken Sie die Tasten Ihres Tastenkürzels (Esc bricht ab)</translation>
    </message>
    <message>
        <source>%1 + … (add a key that is no modifier)</source>
        <translation>%1 + … (fügen Sie eine Taste hinzu, die keine Umschalttaste ist)</translation>
    </message>
</context>
<context>
    <name>dictra::CleanupSettingsPanel</name>
    <message>
        <source>Tidy my dictation</source>
        <translation>Mein Diktat aufbereiten</translation>
    </message>
    <message>
        <source>A chat model removes fillers and false starts and adds punctuation, with your API key. What you said is kept in the history; a slow or odd answer is not used.</source>
        <translation>Ein Chat-Modell entfernt Füllwörter und Fehlstarts und setzt Satzzeichen, mit Ihrem API-Schlüssel. Das Gesprochene bleibt im Verlauf erhalten; eine langsame oder seltsame Antwort wird nicht verwendet.</translation>
    </message>
    <message>
        <source>Chat model</source>
        <translation>Chat-Modell</translation>
    </message>
    <message>
        <source>Chat service address</source>
        <translation>Adresse des Chat-Dienstes</translation>
    </message>
    <message>
        <source>Empty: the transcription&apos;s service. Any server that speaks chat completions.</source>
        <translation>Leer: der Dienst der Transkription. Jeder Server, der Chat Completions spricht.</translation>
    </message>
    <message>
        <source>Edit selection by voice</source>
        <translation>Auswahl per Sprache bearbeiten</translation>
    </message>
    <message>
        <source>Select text anywhere, hold Control + Shift + Space and say what to do with it (&quot;make this more polite&quot;): the chat model&apos;s answer replaces the selection. With nothing selected, the answer goes in at the cursor.</source>
        <translation>Markieren Sie irgendwo Text, halten Sie Strg + Umschalt + Leertaste und sagen Sie, was damit geschehen soll (&quot;formuliere das höflicher&quot;): Die Antwort des Chat-Modells ersetzt die Auswahl. Ohne Auswahl wird die Antwort an der Schreibmarke eingefügt.</translation>
    </message>
</context>
<context>
    <name>dictra::CleanupStylesPanel</name>
    <message>
        <source>Natural</source>
        <translation>Natürlich</translation>
    </message>
    <message>
        <source>Formal</source>
        <translation>Förmlich</translation>
    </message>
    <message>
        <source>Casual</source>
        <translation>Locker</translation>
    </message>
    <message>
        <source>Message (short, no sign-off)</source>
        <translation>Nachricht (kurz, ohne Grußformel)</translation>
    </message>
    <message>
        <source>Code comment</source>
        <translation>Code-Kommentar</translation>
    </message>
    <message>
        <source>Verbatim (not tidied)</source>
        <translation>Wörtlich (nicht aufbereitet)</translation>
    </message>
    <message>
        <source>My own instructions</source>
        <translation>Meine eigenen Anweisungen</translation>
    </message>
    <message>
        <source>Style</source>
        <translation>Stil</translation>
    </message>
    <message>
        <source>Used wherever no application below has a style of its own. On GNOME (Wayland) the desktop does not say which application has the focus: this style is used everywhere there.</source>
        <translation>Gilt überall dort, wo keine Anwendung unten einen eigenen Stil hat. Unter GNOME (Wayland) teilt die Arbeitsumgebung nicht mit, welche Anwendung den Fokus hat: Dort gilt dieser Stil überall.</translation>
    </message>
    <message>
        <source>Application for a style</source>
        <translation>Anwendung für einen Stil</translation>
    </message>
    <message>
        <source>Application (WM_CLASS or Wayland app_id, e.g. thunderbird)</source>
        <translation>Anwendung (WM_CLASS oder Wayland-app_id, z. B. thunderbird)</translation>
    </message>
    <message>
        <source>Style of the application</source>
        <translation>Stil der Anwendung</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Add the application&apos;s style</source>
        <translation>Den Stil der Anwendung hinzufügen</translation>
    </message>
    <message>
        <source>e.g. British spelling, short sentences</source>
        <translation>z. B. britische Schreibweise, kurze Sätze</translation>
    </message>
    <message>
        <source>For the style &quot;My own instructions&quot;: wishes about wording and tone. They cannot change what the clean-up may do with your words.</source>
        <translation>Für den Stil „Meine eigenen Anweisungen“: Wünsche zu Wortwahl und Ton. Sie können nicht ändern, was die Aufbereitung mit Ihren Worten tun darf.</translation>
    </message>
    <message>
        <source>Type the application&apos;s WM_CLASS or app_id (no spaces, 100 characters at most)</source>
        <translation>Geben Sie die WM_CLASS oder app_id der Anwendung ein (ohne Leerzeichen, höchstens 100 Zeichen)</translation>
    </message>
    <message>
        <source>Style of %1</source>
        <translation>Stil von %1</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove the style of %1</source>
        <translation>Den Stil von %1 entfernen</translation>
    </message>
</context>
<context>
    <name>dictra::DictationController</name>
    <message numerus="yes">
        <source>The recording reached its limit of %n minute(s) and was sent</source>
        <translation>
            <numerusform>Die Aufnahme hat ihre Grenze von %n Minute erreicht und wurde gesendet</numerusform>
            <numerusform>Die Aufnahme hat ihre Grenze von %n Minuten erreicht und wurde gesendet</numerusform>
        </translation>
    </message>
    <message>
        <source>The recording reached its maximum length and was sent</source>
        <translation>Die Aufnahme hat ihre Höchstlänge erreicht und wurde gesendet</translation>
    </message>
    <message>
        <source>Your chosen microphone is not connected; recording from the default microphone</source>
        <translation>Das gewählte Mikrofon ist nicht angeschlossen; es wird mit dem Standardmikrofon aufgenommen</translation>
    </message>
    <message>
        <source>Your dictation could not be tidied; it was inserted as spoken</source>
        <translation>Ihr Diktat konnte nicht aufbereitet werden; es wurde so eingefügt, wie es gesprochen wurde</translation>
    </message>
    <message>
        <source>Your clipboard could not be copied in time; the dictated text stays on it</source>
        <translation>Ihre Zwischenablage konnte nicht rechtzeitig kopiert werden; der diktierte Text bleibt darin</translation>
    </message>
    <message>
        <source>An unsent dictation was transcribed and copied to the clipboard</source>
        <translation>Ein nicht gesendetes Diktat wurde transkribiert und in die Zwischenablage kopiert</translation>
    </message>
    <message>
        <source>An unsent dictation was transcribed; it is in the history</source>
        <translation>Ein nicht gesendetes Diktat wurde transkribiert; es steht im Verlauf</translation>
    </message>
    <message>
        <source>Nothing was replaced: the answer was empty</source>
        <translation>Nichts wurde ersetzt: Die Antwort war leer</translation>
    </message>
    <message>
        <source>Nothing was replaced: the answer was far too long; it is in the history</source>
        <translation>Nichts wurde ersetzt: Die Antwort war viel zu lang; sie steht im Verlauf</translation>
    </message>
    <message>
        <source>Nothing was replaced: the answer held the request&apos;s markers; it is in the history</source>
        <translation>Nichts wurde ersetzt: Die Antwort enthielt die Markierungen der Anfrage; sie steht im Verlauf</translation>
    </message>
    <message>
        <source>Nothing was replaced: the selection is too long to edit</source>
        <translation>Nichts wurde ersetzt: Die Auswahl ist zu lang zum Bearbeiten</translation>
    </message>
    <message>
        <source>Nothing was replaced: the chat service did not answer in time</source>
        <translation>Nichts wurde ersetzt: Der Chat-Dienst hat nicht rechtzeitig geantwortet</translation>
    </message>
    <message>
        <source>Nothing was replaced: the chat service could not be reached or failed</source>
        <translation>Nichts wurde ersetzt: Der Chat-Dienst war nicht erreichbar oder ist fehlgeschlagen</translation>
    </message>
</context>
<context>
    <name>dictra::FileTranscription</name>
    <message>
        <source>No scratch folder for the segments: %1</source>
        <translation>Kein Arbeitsordner für die Abschnitte: %1</translation>
    </message>
    <message>
        <source>A segment came out larger than the service takes</source>
        <translation>Ein Abschnitt wurde größer, als der Dienst annimmt</translation>
    </message>
    <message>
        <source>The audio could not be encoded: %1</source>
        <translation>Das Audio konnte nicht kodiert werden: %1</translation>
    </message>
    <message>
        <source>The file holds no sound</source>
        <translation>Die Datei enthält keinen Ton</translation>
    </message>
</context>
<context>
    <name>dictra::FileTranscriptionWindow</name>
    <message>
        <source>Transcribe a File</source>
        <translation>Datei transkribieren</translation>
    </message>
    <message>
        <source>Transcription progress</source>
        <translation>Fortschritt der Transkription</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Cancel the transcription</source>
        <translation>Transkription abbrechen</translation>
    </message>
    <message>
        <source>Transcribing %1</source>
        <translation>%1 wird transkribiert</translation>
    </message>
    <message>
        <source>Reading the file…</source>
        <translation>Datei wird gelesen…</translation>
    </message>
    <message>
        <source>%1 of %2 min transcribed</source>
        <translation>%1 von %2 Min. transkribiert</translation>
    </message>
    <message>
        <source>%1 min transcribed, %2 min read so far</source>
        <translation>%1 Min. transkribiert, %2 Min. bisher gelesen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>dictra::HistoryListModel</name>
    <message>
        <source>What you said: %1</source>
        <translation>Was Sie gesagt haben: %1</translation>
    </message>
    <message>
        <source>You asked: %1</source>
        <translation>Ihre Anweisung: %1</translation>
    </message>
    <message>
        <source>You asked: %1
The original: %2</source>
        <translation>Ihre Anweisung: %1
Das Original: %2</translation>
    </message>
    <message>
        <source>Style: %1</source>
        <translation>Stil: %1</translation>
    </message>
</context>
<context>
    <name>dictra::HistoryListView</name>
    <message>
        <source>Entry</source>
        <translation>Eintrag</translation>
    </message>
    <message>
        <source>What you said: %1</source>
        <translation>Was Sie gesagt haben: %1</translation>
    </message>
    <message>
        <source>Copy what you said</source>
        <translation>Gesagtes kopieren</translation>
    </message>
    <message>
        <source>You asked: %1</source>
        <translation>Ihre Anweisung: %1</translation>
    </message>
    <message>
        <source>Nothing was selected</source>
        <translation>Es war nichts ausgewählt</translation>
    </message>
    <message>
        <source>The original: %1</source>
        <translation>Das Original: %1</translation>
    </message>
    <message>
        <source>Copy the original</source>
        <translation>Original kopieren</translation>
    </message>
</context>
<context>
    <name>dictra::HistoryRowDelegate</name>
    <message numerus="yes">
        <source>%n words</source>
        <translation>
            <numerusform>%n Wort</numerusform>
            <numerusform>%n Wörter</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>dictra::HistoryStore</name>
    <message>
        <source>The history could not be saved: %1. New entries are kept until it can be.</source>
        <translation>Der Verlauf konnte nicht gespeichert werden: %1. Neue Einträge bleiben erhalten, bis es wieder möglich ist.</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 Min.</translation>
    </message>
    <message>
        <source>%1 hr</source>
        <translation>%1 Std.</translation>
    </message>
    <message>
        <source>%1 hr %2 min</source>
        <translation>%1 Std. %2 Min.</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>Yesterday</source>
        <translation>Gestern</translation>
    </message>
    <message>
        <source>dddd, MMM d</source>
        <extracomment>How a day older than yesterday heads its entries (QLocale date format).</extracomment>
        <translation>dddd, d. MMM</translation>
    </message>
</context>
<context>
    <name>dictra::HistoryTab</name>
    <message>
        <source>Transcription History</source>
        <translation>Transkriptionsverlauf</translation>
    </message>
    <message>
        <source>No transcriptions yet</source>
        <translation>Noch keine Transkriptionen</translation>
    </message>
    <message>
        <source>Hold %1 to start dictating.
Your transcriptions will appear here.</source>
        <translation>Halten Sie %1 gedrückt, um zu diktieren.
Ihre Transkriptionen erscheinen hier.</translation>
    </message>
    <message>
        <source>entries</source>
        <translation>Einträge</translation>
    </message>
    <message>
        <source>words</source>
        <translation>Wörter</translation>
    </message>
    <message>
        <source>No history is kept: only the figures are counted</source>
        <translation>Es wird kein Verlauf gespeichert: nur die Zahlen werden gezählt</translation>
    </message>
    <message>
        <source>All your transcriptions</source>
        <translation>Alle Ihre Transkriptionen</translation>
    </message>
    <message numerus="yes">
        <source>Your transcriptions from the last %n days</source>
        <translation>
            <numerusform>Ihre Transkriptionen des letzten Tages</numerusform>
            <numerusform>Ihre Transkriptionen der letzten %n Tage</numerusform>
        </translation>
    </message>
    <message>
        <source>No entries match your search</source>
        <translation>Keine Einträge passen zu Ihrer Suche</translation>
    </message>
</context>
<context>
    <name>dictra::HistoryToolbar</name>
    <message>
        <source>Don&apos;t keep a history</source>
        <translation>Keinen Verlauf speichern</translation>
    </message>
    <message>
        <source>Keep history forever</source>
        <translation>Verlauf für immer behalten</translation>
    </message>
    <message>
        <source>Keep history for a year</source>
        <translation>Verlauf ein Jahr behalten</translation>
    </message>
    <message numerus="yes">
        <source>Keep history for %n days</source>
        <translation>
            <numerusform>Verlauf %n Tag behalten</numerusform>
            <numerusform>Verlauf %n Tage behalten</numerusform>
        </translation>
    </message>
    <message>
        <source>Markdown (*.md)</source>
        <translation>Markdown (*.md)</translation>
    </message>
    <message>
        <source>Text (*.txt)</source>
        <translation>Text (*.txt)</translation>
    </message>
    <message>
        <source>JSON (*.json)</source>
        <translation>JSON (*.json)</translation>
    </message>
    <message>
        <source>CSV (*.csv)</source>
        <translation>CSV (*.csv)</translation>
    </message>
    <message>
        <source>Search the history</source>
        <translation>Verlauf durchsuchen</translation>
    </message>
    <message>
        <source>How long the history is kept</source>
        <translation>Wie lange der Verlauf gespeichert wird</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exportieren…</translation>
    </message>
    <message>
        <source>Export the shown entries</source>
        <translation>Die angezeigten Einträge exportieren</translation>
    </message>
    <message>
        <source>Delete them</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Keep them</source>
        <translation>Behalten</translation>
    </message>
    <message numerus="yes">
        <source>%n entries are older than this and will be deleted. The figures stay.</source>
        <translation>
            <numerusform>%n Eintrag ist älter und wird gelöscht. Die Zahlen bleiben.</numerusform>
            <numerusform>%n Einträge sind älter und werden gelöscht. Die Zahlen bleiben.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>All %n entries will be deleted and no new ones kept. The figures stay.</source>
        <translation>
            <numerusform>Der %n Eintrag wird gelöscht und keine neuen gespeichert. Die Zahlen bleiben.</numerusform>
            <numerusform>Alle %n Einträge werden gelöscht und keine neuen gespeichert. Die Zahlen bleiben.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n found</source>
        <translation>
            <numerusform>%n gefunden</numerusform>
            <numerusform>%n gefunden</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n entries found</source>
        <translation>
            <numerusform>%n Eintrag gefunden</numerusform>
            <numerusform>%n Einträge gefunden</numerusform>
        </translation>
    </message>
    <message>
        <source>Export the history</source>
        <translation>Verlauf exportieren</translation>
    </message>
    <message numerus="yes">
        <source>Exported %n entries to %1.</source>
        <translation>
            <numerusform>%n Eintrag nach %1 exportiert.</numerusform>
            <numerusform>%n Einträge nach %1 exportiert.</numerusform>
        </translation>
    </message>
    <message>
        <source>The history could not be exported: %1</source>
        <translation>Der Verlauf konnte nicht exportiert werden: %1</translation>
    </message>
    <message>
        <source>Clear the search</source>
        <translation>Suche leeren</translation>
    </message>
</context>
<context>
    <name>dictra::HistoryView</name>
    <message>
        <source>On fire! Keep going!</source>
        <translation>Sie sind in Fahrt! Weiter so!</translation>
    </message>
    <message>
        <source>One week strong!</source>
        <translation>Eine ganze Woche!</translation>
    </message>
    <message>
        <source>Building momentum!</source>
        <translation>Es läuft immer besser!</translation>
    </message>
    <message>
        <source>Great start!</source>
        <translation>Toller Anfang!</translation>
    </message>
    <message>
        <source>Incredible!</source>
        <translation>Unglaublich!</translation>
    </message>
</context>
<context>
    <name>dictra::HomeTab</name>
    <message>
        <source>Welcome to Dictra</source>
        <translation>Willkommen bei Dictra</translation>
    </message>
    <message>
        <source>Voice-to-text transcription at your fingertips</source>
        <translation>Sprache zu Text, jederzeit griffbereit</translation>
    </message>
    <message>
        <source>YOUR STATS</source>
        <translation>IHRE STATISTIK</translation>
    </message>
    <message>
        <source>Total Words</source>
        <translation>Wörter insgesamt</translation>
    </message>
    <message>
        <source>Time Saved</source>
        <translation>Gesparte Zeit</translation>
    </message>
    <message>
        <source>Transcriptions</source>
        <translation>Transkriptionen</translation>
    </message>
    <message>
        <source>RECENT ACTIVITY</source>
        <translation>LETZTE AKTIVITÄT</translation>
    </message>
    <message>
        <source>View All</source>
        <translation>Alle anzeigen</translation>
    </message>
    <message>
        <source>No transcriptions yet</source>
        <translation>Noch keine Transkriptionen</translation>
    </message>
    <message>
        <source>QUICK ACTIONS</source>
        <translation>SCHNELLAKTIONEN</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Aufnehmen</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Press %1 to start dictating</source>
        <translation>Drücken Sie %1, um zu diktieren</translation>
    </message>
    <message>
        <source>Hold %1 to start dictating</source>
        <translation>Halten Sie %1 gedrückt, um zu diktieren</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 Min.</translation>
    </message>
    <message>
        <source>&lt; $0.01</source>
        <translation>&lt; 0,01 $</translation>
    </message>
    <message>
        <source>$%1</source>
        <extracomment>An amount in US dollars; %1 is the number with two decimals.</extracomment>
        <translation>%1 $</translation>
    </message>
    <message>
        <source>Audio This Month</source>
        <translation>Audio diesen Monat</translation>
    </message>
    <message>
        <source>Estimated Cost This Month</source>
        <translation>Geschätzte Kosten diesen Monat</translation>
    </message>
    <message>
        <source>–</source>
        <extracomment>Shown instead of an amount when no minute of the month has a known price.</extracomment>
        <translation>–</translation>
    </message>
    <message>
        <source>The server in use sets its own prices: minutes only.</source>
        <translation>Der verwendete Server hat eigene Preise: nur Minuten.</translation>
    </message>
    <message>
        <source>At OpenAI&apos;s prices of %1. %2 of models without a known price are not included.</source>
        <translation>Zu den OpenAI-Preisen vom %1. %2 von Modellen ohne bekannten Preis sind nicht enthalten.</translation>
    </message>
    <message>
        <source>No known price for the models used: minutes only.</source>
        <translation>Kein bekannter Preis für die verwendeten Modelle: nur Minuten.</translation>
    </message>
    <message>
        <source>At OpenAI&apos;s prices of %1.</source>
        <translation>Zu den OpenAI-Preisen vom %1.</translation>
    </message>
    <message>
        <source>Estimated cost this month: %1. %2</source>
        <translation>Geschätzte Kosten diesen Monat: %1. %2</translation>
    </message>
    <message>
        <source>Transcribe a File</source>
        <translation>Datei transkribieren</translation>
    </message>
    <message>
        <source>Transcribe a file</source>
        <translation>Datei transkribieren</translation>
    </message>
    <message>
        <source>Transcribe an audio or video file; you can also drop one on this window</source>
        <translation>Eine Audio- oder Videodatei transkribieren; Sie können auch eine auf dieses Fenster ziehen</translation>
    </message>
</context>
<context>
    <name>dictra::HotkeyActions</name>
    <message>
        <source>Dictation</source>
        <translation>Diktat</translation>
    </message>
    <message>
        <source>There is already a hotkey action named “%1”</source>
        <translation>Es gibt schon eine Tastenkürzel-Aktion namens „%1“</translation>
    </message>
    <message>
        <source>There is no hotkey action named “%1”</source>
        <translation>Es gibt keine Tastenkürzel-Aktion namens „%1“</translation>
    </message>
    <message>
        <source>%1 is already the hotkey of %2</source>
        <translation>%1 ist schon das Tastenkürzel für %2</translation>
    </message>
    <message>
        <source>A hotkey needs a key besides its modifiers</source>
        <translation>Ein Tastenkürzel braucht außer den Umschalttasten eine Taste</translation>
    </message>
</context>
<context>
    <name>dictra::KGlobalAccelShortcut</name>
    <message>
        <source>it binds no shortcut without a key</source>
        <translation>es belegt kein Tastenkürzel ohne Taste</translation>
    </message>
</context>
<context>
    <name>dictra::KeyBindingPanel</name>
    <message>
        <source>Bind the hotkey in your desktop&apos;s keyboard settings:</source>
        <translation>Legen Sie das Tastenkürzel in den Tastatureinstellungen Ihres Desktops fest:</translation>
    </message>
    <message>
        <source>Add these lines to your %1 configuration, then reload it:</source>
        <translation>Fügen Sie diese Zeilen Ihrer %1-Konfiguration hinzu und laden Sie sie neu:</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Copy the key binding lines</source>
        <translation>Die Zeilen der Tastenbelegung kopieren</translation>
    </message>
    <message>
        <source>%1 cannot be bound here: %2</source>
        <translation>%1 kann hier nicht belegt werden: %2</translation>
    </message>
</context>
<context>
    <name>dictra::KeyChord</name>
    <message>
        <source>No key is given</source>
        <translation>Es ist keine Taste angegeben</translation>
    </message>
    <message>
        <source>“%1” is several key presses; a hotkey is one</source>
        <translation>„%1“ sind mehrere Tastendrücke; ein Tastenkürzel ist einer</translation>
    </message>
    <message>
        <source>“%1” is not a modifier (Ctrl, Alt, Shift, Meta)</source>
        <translation>„%1“ ist keine Umschalttaste (Ctrl, Alt, Shift, Meta)</translation>
    </message>
    <message>
        <source>A modifier alone cannot be a hotkey: add a key to %1</source>
        <translation>Eine Umschalttaste allein kann kein Tastenkürzel sein: Fügen Sie %1 eine Taste hinzu</translation>
    </message>
    <message>
        <source>“%1” is not a key DictraDesk knows</source>
        <translation>„%1“ ist keine Taste, die DictraDesk kennt</translation>
    </message>
    <message>
        <source>No hotkey</source>
        <translation>Kein Tastenkürzel</translation>
    </message>
</context>
<context>
    <name>dictra::KeyControl</name>
    <message>
        <source>OpenAI API Key</source>
        <translation>OpenAI-API-Schlüssel</translation>
    </message>
    <message>
        <source>Show or hide the key</source>
        <translation>Schlüssel anzeigen oder verbergen</translation>
    </message>
    <message>
        <source>Reading the key from the keyring…</source>
        <translation>Schlüssel wird aus dem Schlüsselbund gelesen…</translation>
    </message>
</context>
<context>
    <name>dictra::LevelMeterWidget</name>
    <message>
        <source>Input level</source>
        <translation>Eingangspegel</translation>
    </message>
</context>
<context>
    <name>dictra::ModelLifecycle</name>
    <message>
        <source>%1 stops working on %2</source>
        <translation>%1 funktioniert ab %2 nicht mehr</translation>
    </message>
    <message>
        <source>%1 stopped working on %2</source>
        <translation>%1 funktioniert seit %2 nicht mehr</translation>
    </message>
</context>
<context>
    <name>dictra::PasteSettingsPanel</name>
    <message>
        <source>Paste with</source>
        <translation>Einfügen mit</translation>
    </message>
    <message>
        <source>Terminals get Ctrl+Shift+V (xterm: Shift+Insert) where the desktop says which application has the focus</source>
        <translation>Terminals erhalten Ctrl+Shift+V (xterm: Shift+Insert), wo der Desktop mitteilt, welches Programm den Fokus hat</translation>
    </message>
    <message>
        <source>Application</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>Application (WM_CLASS, e.g. myterm)</source>
        <translation>Programm (WM_CLASS, z. B. myterm)</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Restore my clipboard after pasting</source>
        <translation>Meine Zwischenablage nach dem Einfügen wiederherstellen</translation>
    </message>
    <message>
        <source>What you had copied comes back a moment after the text is pasted</source>
        <translation>Was Sie kopiert hatten, kehrt kurz nach dem Einfügen zurück</translation>
    </message>
    <message>
        <source>Start DictraDesk at login</source>
        <translation>DictraDesk bei der Anmeldung starten</translation>
    </message>
    <message>
        <source>Type the application&apos;s WM_CLASS name (no spaces, 100 characters at most)</source>
        <translation>Geben Sie den WM_CLASS-Namen des Programms ein (ohne Leerzeichen, höchstens 100 Zeichen)</translation>
    </message>
    <message numerus="yes">
        <source>At most %n application(s) can have a chord of their own; remove one first</source>
        <translation>
            <numerusform>Höchstens %n Programm kann eine eigene Tastenkombination haben; entfernen Sie zuerst eines</numerusform>
            <numerusform>Höchstens %n Programme können eine eigene Tastenkombination haben; entfernen Sie zuerst eines</numerusform>
        </translation>
    </message>
    <message>
        <source>Paste %1 with</source>
        <translation>%1 einfügen mit</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
</context>
<context>
    <name>dictra::PermissionRow</name>
    <message>
        <source>Granted</source>
        <translation>Erteilt</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>Aktivieren</translation>
    </message>
</context>
<context>
    <name>dictra::PillView</name>
    <message>
        <source>Click or hold</source>
        <translation>Klicken oder halten</translation>
    </message>
    <message>
        <source>to start dictating</source>
        <translation>zum Diktieren</translation>
    </message>
    <message>
        <source>Recording...</source>
        <translation>Aufnahme...</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Transcribing...</source>
        <translation>Transkription...</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Click or press %1 to start dictating</source>
        <translation>Klicken oder %1 drücken, um zu diktieren</translation>
    </message>
    <message>
        <source>Click or hold %1 to start dictating</source>
        <translation>Klicken oder %1 halten, um zu diktieren</translation>
    </message>
    <message>
        <source>Click or press</source>
        <translation>Klicken oder drücken</translation>
    </message>
    <message>
        <source>Dictation ready</source>
        <translation>Diktat fertig</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>Transcribing</source>
        <translation>Transkription</translation>
    </message>
    <message>
        <source>Dictation failed</source>
        <translation>Diktat fehlgeschlagen</translation>
    </message>
    <message>
        <source>Quit Dictra</source>
        <translation>Dictra beenden</translation>
    </message>
    <message>
        <source>Open Settings</source>
        <translation>Einstellungen öffnen</translation>
    </message>
    <message>
        <source>Listening for an instruction</source>
        <translation>Hört auf eine Anweisung</translation>
    </message>
    <message>
        <source>Editing...</source>
        <translation>Wird bearbeitet...</translation>
    </message>
</context>
<context>
    <name>dictra::PillWindow</name>
    <message>
        <source>Dictra Pill</source>
        <translation>Dictra-Pille</translation>
    </message>
</context>
<context>
    <name>dictra::PopoverView</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>DictraDesk · made by the DictraDesk project</source>
        <translation>DictraDesk · vom DictraDesk-Projekt</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>Transcribing</source>
        <translation>Transkription</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Press %1 to start or stop recording</source>
        <translation>Drücken Sie %1, um die Aufnahme zu starten oder zu beenden</translation>
    </message>
    <message>
        <source>Hold %1 to start recording</source>
        <translation>Halten Sie %1 gedrückt, um aufzunehmen</translation>
    </message>
    <message>
        <source>Start Recording</source>
        <translation>Aufnahme starten</translation>
    </message>
    <message>
        <source>Recent:</source>
        <translation>Zuletzt:</translation>
    </message>
    <message>
        <source>Open Dashboard</source>
        <translation>Übersicht öffnen</translation>
    </message>
</context>
<context>
    <name>dictra::RecordingSettingsPanel</name>
    <message>
        <source>Press the hotkey once to start, and again to stop and transcribe</source>
        <translation>Drücken Sie das Tastenkürzel einmal zum Starten und erneut zum Beenden und Transkribieren</translation>
    </message>
    <message>
        <source>Hold the hotkey while you speak; releasing it transcribes</source>
        <translation>Halten Sie das Tastenkürzel, während Sie sprechen; beim Loslassen wird transkribiert</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>Mikrofon</translation>
    </message>
    <message>
        <source>Speak to see the level; the meter listens only while settings are open</source>
        <translation>Sprechen Sie, um den Pegel zu sehen; die Anzeige hört nur zu, solange die Einstellungen geöffnet sind</translation>
    </message>
    <message>
        <source>Recording mode</source>
        <translation>Aufnahmemodus</translation>
    </message>
    <message>
        <source>Hold to talk</source>
        <translation>Zum Sprechen halten</translation>
    </message>
    <message>
        <source>Press to start and stop</source>
        <translation>Drücken zum Starten und Beenden</translation>
    </message>
    <message>
        <source>Maximum length</source>
        <translation>Höchstlänge</translation>
    </message>
    <message>
        <source> min</source>
        <translation> Min.</translation>
    </message>
    <message>
        <source>A longer recording stops by itself at this length and is transcribed</source>
        <translation>Eine längere Aufnahme endet bei dieser Länge von selbst und wird transkribiert</translation>
    </message>
    <message>
        <source>Play a sound when recording starts and stops</source>
        <translation>Beim Starten und Beenden der Aufnahme einen Ton abspielen</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>Systemstandard</translation>
    </message>
    <message>
        <source>%1 (not connected)</source>
        <translation>%1 (nicht angeschlossen)</translation>
    </message>
    <message>
        <source>Paste again</source>
        <translation>Erneut einfügen</translation>
    </message>
    <message>
        <source>Hotkey to paste the last transcription again</source>
        <translation>Tastenkürzel, um die letzte Transkription erneut einzufügen</translation>
    </message>
    <message>
        <source>No hotkey</source>
        <translation>Kein Tastenkürzel</translation>
    </message>
    <message>
        <source>Pastes your last transcription once more where the cursor is; also in the tray menu</source>
        <translation>Fügt Ihre letzte Transkription noch einmal an der Cursorposition ein; auch im Menü des Statussymbols</translation>
    </message>
</context>
<context>
    <name>dictra::SettingsDraft</name>
    <message>
        <source>A model name is 1 to 100 letters, digits and . _ - : / (no spaces)</source>
        <translation>Ein Modellname besteht aus 1 bis 100 Buchstaben, Ziffern und . _ - : / (ohne Leerzeichen)</translation>
    </message>
    <message>
        <source>The maximum length is 1 to %1 minutes</source>
        <translation>Die Höchstlänge beträgt 1 bis %1 Minuten</translation>
    </message>
    <message>
        <source>%1 is already the hotkey of Dictation</source>
        <translation>%1 ist bereits das Tastenkürzel von Diktat</translation>
    </message>
    <message>
        <source>Your instructions are longer than %1 characters</source>
        <translation>Ihre Anweisungen sind länger als %1 Zeichen</translation>
    </message>
</context>
<context>
    <name>dictra::SettingsModel</name>
    <message>
        <source>Couldn&apos;t store the key: your keyring is locked. Unlock it and save again. Hotkey and output mode were saved.</source>
        <translation>Der Schlüssel konnte nicht gespeichert werden: Ihr Schlüsselbund ist gesperrt. Entsperren Sie ihn und speichern Sie erneut. Tastenkürzel und Ausgabemodus wurden gespeichert.</translation>
    </message>
    <message>
        <source>Couldn&apos;t store the key: no keyring service is running. Start one (for example gnome-keyring or KWallet) and save again. Hotkey and output mode were saved.</source>
        <translation>Der Schlüssel konnte nicht gespeichert werden: Es läuft kein Schlüsselbunddienst. Starten Sie einen (zum Beispiel gnome-keyring oder KWallet) und speichern Sie erneut. Tastenkürzel und Ausgabemodus wurden gespeichert.</translation>
    </message>
    <message>
        <source>Couldn&apos;t write the autostart entry in %1</source>
        <translation>Der Autostart-Eintrag in %1 konnte nicht geschrieben werden</translation>
    </message>
</context>
<context>
    <name>dictra::SettingsTab</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Configure Dictra to your preferences</source>
        <translation>Dictra nach Ihren Wünschen einrichten</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgabe</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>Transcription</source>
        <translation>Transkription</translation>
    </message>
    <message>
        <source>Paste &amp; Clipboard</source>
        <translation>Einfügen &amp; Zwischenablage</translation>
    </message>
    <message>
        <source>Save Settings</source>
        <translation>Einstellungen speichern</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Permissions</source>
        <translation>Berechtigungen</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>OpenAI API Key</source>
        <translation>OpenAI-API-Schlüssel</translation>
    </message>
    <message>
        <source>Recording Hotkey</source>
        <translation>Tastenkürzel für die Aufnahme</translation>
    </message>
    <message>
        <source>API Key</source>
        <translation>API-Schlüssel</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>Mikrofon</translation>
    </message>
    <message>
        <source>Accessibility</source>
        <translation>Bedienungshilfen</translation>
    </message>
    <message>
        <source>Start/Stop Recording</source>
        <translation>Aufnahme starten/beenden</translation>
    </message>
    <message>
        <source>Open Dashboard</source>
        <translation>Übersicht öffnen</translation>
    </message>
    <message>
        <source>Right-click pill</source>
        <translation>Rechtsklick auf die Pille</translation>
    </message>
    <message>
        <source>Open Settings</source>
        <translation>Einstellungen öffnen</translation>
    </message>
    <message>
        <source>Microphone Access</source>
        <translation>Mikrofonzugriff</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Developed by</source>
        <translation>Entwickelt von</translation>
    </message>
    <message>
        <source>Granted</source>
        <translation>Erteilt</translation>
    </message>
    <message>
        <source>API Configuration</source>
        <translation>API-Einrichtung</translation>
    </message>
    <message>
        <source>Your Words</source>
        <translation>Eigene Wörter</translation>
    </message>
    <message>
        <source>Tidy my dictation</source>
        <translation>Mein Diktat aufbereiten</translation>
    </message>
</context>
<context>
    <name>dictra::SettingsView</name>
    <message>
        <source>Configure your voice dictation preferences</source>
        <translation>Richten Sie Ihr Diktat nach Ihren Wünschen ein</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>OpenAI API Key</source>
        <translation>OpenAI-API-Schlüssel</translation>
    </message>
    <message>
        <source>Recording</source>
        <translation>Aufnahme</translation>
    </message>
    <message>
        <source>Transcription</source>
        <translation>Transkription</translation>
    </message>
    <message>
        <source>Paste &amp; Clipboard</source>
        <translation>Einfügen &amp; Zwischenablage</translation>
    </message>
    <message>
        <source>Permissions</source>
        <translation>Berechtigungen</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>Mikrofon</translation>
    </message>
    <message>
        <source>Accessibility</source>
        <translation>Bedienungshilfen</translation>
    </message>
    <message>
        <source>Accessibility is required for global hotkeys and auto-paste</source>
        <translation>Bedienungshilfen werden für globale Tastenkürzel und automatisches Einfügen benötigt</translation>
    </message>
    <message>
        <source>Reset to Defaults</source>
        <translation>Auf Standard zurücksetzen</translation>
    </message>
    <message>
        <source>Saved</source>
        <translation>Gespeichert</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Dictra Settings</source>
        <translation>Dictra-Einstellungen</translation>
    </message>
    <message>
        <source>Your Words</source>
        <translation>Eigene Wörter</translation>
    </message>
    <message>
        <source>Tidy my dictation</source>
        <translation>Mein Diktat aufbereiten</translation>
    </message>
</context>
<context>
    <name>dictra::SettingsWindow</name>
    <message>
        <source>Dictra Settings</source>
        <translation>Dictra-Einstellungen</translation>
    </message>
</context>
<context>
    <name>dictra::ShortcutKeyEventSource</name>
    <message>
        <source>Push to talk (DictraDesk)</source>
        <translation>Zum Sprechen drücken (DictraDesk)</translation>
    </message>
    <message>
        <source>The desktop bound no global shortcut for DictraDesk: add a keyboard shortcut in your desktop&apos;s settings that runs &apos;dictradesk toggle&apos; (or &apos;dictradesk start&apos; on press and &apos;dictradesk stop&apos; on release).</source>
        <translation>Der Desktop hat kein globales Tastenkürzel für DictraDesk belegt: Legen Sie in den Einstellungen Ihres Desktops ein Tastenkürzel an, das „dictradesk toggle“ ausführt (oder „dictradesk start“ beim Drücken und „dictradesk stop“ beim Loslassen).</translation>
    </message>
    <message>
        <source>%1 is already taken by another shortcut on this desktop: choose another hotkey in DictraDesk&apos;s settings.</source>
        <translation>%1 ist auf diesem Desktop bereits durch ein anderes Tastenkürzel belegt: Wählen Sie in den Einstellungen von DictraDesk ein anderes.</translation>
    </message>
    <message>
        <source>No hotkey is chosen</source>
        <translation>Es ist kein Tastenkürzel gewählt</translation>
    </message>
    <message>
        <source>Paste the last transcription again (DictraDesk)</source>
        <translation>Letzte Transkription erneut einfügen (DictraDesk)</translation>
    </message>
    <message>
        <source>Edit the selected text by voice (DictraDesk)</source>
        <translation>Markierten Text per Sprache bearbeiten (DictraDesk)</translation>
    </message>
    <message>
        <source>%1 (DictraDesk)</source>
        <translation>%1 (DictraDesk)</translation>
    </message>
    <message>
        <source>The Fn key cannot be bound as a shortcut</source>
        <translation>Die Fn-Taste lässt sich nicht als Tastenkürzel belegen</translation>
    </message>
</context>
<context>
    <name>dictra::Sidebar</name>
    <message>
        <source>Home</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Verlauf</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>day streak</source>
        <translation>Tage in Folge</translation>
    </message>
</context>
<context>
    <name>dictra::TextRulesEditor</name>
    <message>
        <source>Text files (*.txt);;All files (*)</source>
        <translation>Textdateien (*.txt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Snippets</source>
        <translation>Textbausteine</translation>
    </message>
    <message>
        <source>Replacements</source>
        <translation>Ersetzungen</translation>
    </message>
    <message>
        <source>Say the trigger and its text is typed instead; a dictation of only the trigger types only the text. Write \n for a new line.</source>
        <translation>Sagen Sie das Stichwort, und stattdessen wird sein Text geschrieben; ein Diktat nur aus dem Stichwort schreibt nur den Text. Schreiben Sie 
 für eine neue Zeile.</translation>
    </message>
    <message>
        <source>Whole words you say, ignoring case, are written as you set them here. What they are written as is also sent as words to recognise.</source>
        <translation>Ganze Wörter, die Sie sagen, werden ohne Rücksicht auf Groß- und Kleinschreibung so geschrieben, wie Sie es hier festlegen. Die geschriebene Form wird auch als zu erkennendes Wort mitgeschickt.</translation>
    </message>
    <message>
        <source>Trigger</source>
        <translation>Stichwort</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>You say</source>
        <translation>Sie sagen</translation>
    </message>
    <message>
        <source>Written as</source>
        <translation>Geschrieben als</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Add a snippet</source>
        <translation>Einen Textbaustein hinzufügen</translation>
    </message>
    <message>
        <source>Add a replacement</source>
        <translation>Eine Ersetzung hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove the selected snippets</source>
        <translation>Die ausgewählten Textbausteine entfernen</translation>
    </message>
    <message>
        <source>Remove the selected replacements</source>
        <translation>Die ausgewählten Ersetzungen entfernen</translation>
    </message>
    <message>
        <source>Import…</source>
        <translation>Importieren…</translation>
    </message>
    <message>
        <source>Import snippets from a file</source>
        <translation>Textbausteine aus einer Datei importieren</translation>
    </message>
    <message>
        <source>Import replacements from a file</source>
        <translation>Ersetzungen aus einer Datei importieren</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>Exportieren…</translation>
    </message>
    <message>
        <source>Export the snippets to a file</source>
        <translation>Die Textbausteine in eine Datei exportieren</translation>
    </message>
    <message>
        <source>Export the replacements to a file</source>
        <translation>Die Ersetzungen in eine Datei exportieren</translation>
    </message>
    <message>
        <source>Snippets import and export</source>
        <translation>Import und Export der Textbausteine</translation>
    </message>
    <message>
        <source>Replacements import and export</source>
        <translation>Import und Export der Ersetzungen</translation>
    </message>
    <message>
        <source>Nothing imported: %1</source>
        <translation>Nichts importiert: %1</translation>
    </message>
    <message>
        <source>Entries imported: %1.</source>
        <translation>Importierte Einträge: %1.</translation>
    </message>
    <message>
        <source>Line %1 left out: %2</source>
        <translation>Zeile %1 ausgelassen: %2</translation>
    </message>
    <message>
        <source>Other lines left out: %1.</source>
        <translation>Weitere ausgelassene Zeilen: %1.</translation>
    </message>
    <message>
        <source>Not exported: %1</source>
        <translation>Nicht exportiert: %1</translation>
    </message>
    <message>
        <source>Entries exported: %1.</source>
        <translation>Exportierte Einträge: %1.</translation>
    </message>
    <message>
        <source>Import Snippets</source>
        <translation>Textbausteine importieren</translation>
    </message>
    <message>
        <source>Import Replacements</source>
        <translation>Ersetzungen importieren</translation>
    </message>
    <message>
        <source>Export Snippets</source>
        <translation>Textbausteine exportieren</translation>
    </message>
    <message>
        <source>Export Replacements</source>
        <translation>Ersetzungen exportieren</translation>
    </message>
    <message>
        <source>Rows not saved: %1 (each needs both sides, and no &quot;=&gt;&quot; in the first)</source>
        <translation>Nicht gespeicherte Zeilen: %1 (jede braucht beide Seiten und kein „=&gt;“ in der ersten)</translation>
    </message>
</context>
<context>
    <name>dictra::TranscriptionSettingsPanel</name>
    <message>
        <source>Show words as I speak</source>
        <translation>Wörter beim Sprechen anzeigen</translation>
    </message>
    <message>
        <source>Streams your voice while you speak (gpt-live-transcribe, about four times the price); if streaming fails, the recording is sent as usual</source>
        <translation>Überträgt Ihre Stimme schon beim Sprechen (gpt-live-transcribe, etwa der vierfache Preis); scheitert die Übertragung, wird die Aufnahme wie gewohnt gesendet</translation>
    </message>
    <message>
        <source>This server must speak OpenAI&apos;s Realtime transcription protocol</source>
        <translation>Dieser Server muss das Realtime-Transkriptionsprotokoll von OpenAI sprechen</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Detect automatically</source>
        <translation>Automatisch erkennen</translation>
    </message>
    <message>
        <source>Words and names to recognise</source>
        <translation>Zu erkennende Wörter und Namen</translation>
    </message>
    <message>
        <source>e.g. DictraDesk, Kubernetes, Siobhán</source>
        <translation>z. B. DictraDesk, Kubernetes, Siobhán</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
    </message>
    <message>
        <source>Service address</source>
        <translation>Dienstadresse</translation>
    </message>
    <message>
        <source>DICTRADESK_API_BASE_URL is set and overrides this address</source>
        <translation>DICTRADESK_API_BASE_URL ist gesetzt und hat Vorrang vor dieser Adresse</translation>
    </message>
    <message>
        <source>For a compatible server; plain http only for this computer (localhost)</source>
        <translation>Für einen kompatiblen Server; unverschlüsseltes http nur für diesen Computer (localhost)</translation>
    </message>
    <message>
        <source>%1 of %2 characters</source>
        <translation>%1 von %2 Zeichen</translation>
    </message>
    <message>
        <source>Other languages you speak</source>
        <translation>Weitere Sprachen, die Sie sprechen</translation>
    </message>
    <message>
        <source>Other languages you speak, e.g. de, fr</source>
        <translation>Weitere Sprachen, die Sie sprechen, z. B. de, fr</translation>
    </message>
    <message>
        <source>The languages you speak. One is sent to every service; several go to gpt-transcribe on OpenAI&apos;s service, and elsewhere the service detects the language</source>
        <translation>Die Sprachen, die Sie sprechen. Eine wird an jeden Dienst gesendet; mehrere gehen an gpt-transcribe bei OpenAI, anderswo erkennt der Dienst die Sprache</translation>
    </message>
    <message>
        <source>Switch to %1</source>
        <translation>Zu %1 wechseln</translation>
    </message>
    <message>
        <source>Switch to the model that replaces it</source>
        <translation>Zu dem Modell wechseln, das es ersetzt</translation>
    </message>
</context>
<context>
    <name>dictra::UnsentListView</name>
    <message>
        <source>Unsent dictations (%1)</source>
        <translation>Nicht gesendete Diktate (%1)</translation>
    </message>
    <message>
        <source>Sending…</source>
        <translation>Wird gesendet…</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Senden</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Verwerfen</translation>
    </message>
    <message>
        <source>Send anyway</source>
        <translation>Trotzdem senden</translation>
    </message>
</context>
<context>
    <name>dictra::X11KeyEventSource</name>
    <message>
        <source>No hotkey is chosen</source>
        <translation>Es ist kein Tastenkürzel gewählt</translation>
    </message>
    <message>
        <source>The X display cannot be reached</source>
        <translation>Der X-Bildschirm ist nicht erreichbar</translation>
    </message>
    <message>
        <source>This keyboard has no Fn key that X11 reports</source>
        <translation>Diese Tastatur hat keine Fn-Taste, die X11 meldet</translation>
    </message>
    <message>
        <source>The keyboard layout has no key for a modifier of %1</source>
        <translation>Die Tastaturbelegung hat keine Taste für eine Umschalttaste von %1</translation>
    </message>
    <message>
        <source>No key of the current keyboard layout types %1</source>
        <translation>Keine Taste der aktuellen Tastaturbelegung erzeugt %1</translation>
    </message>
</context>
<context>
    <name>dictra::hotkey</name>
    <message>
        <source>%1 has no key name that a desktop reads</source>
        <translation>%1 hat keinen Tastennamen, den ein Desktop versteht</translation>
    </message>
    <message>
        <source>Custom…</source>
        <translation>Eigenes…</translation>
    </message>
</context>
<context>
    <name>dictra::recordingsfolder</name>
    <message>
        <source>The recordings folder %1 cannot be used: %2</source>
        <translation>Der Aufnahmeordner %1 kann nicht verwendet werden: %2</translation>
    </message>
    <message>
        <source>The recordings folder %1 cannot be created: %2</source>
        <translation>Der Aufnahmeordner %1 kann nicht angelegt werden: %2</translation>
    </message>
    <message>
        <source>%1 is a symbolic link. DictraDesk keeps recordings only in a real folder of its own; remove the link and it makes the folder itself.</source>
        <translation>%1 ist ein symbolischer Link. DictraDesk bewahrt Aufnahmen nur in einem echten eigenen Ordner auf; entfernen Sie den Link, dann legt es den Ordner selbst an.</translation>
    </message>
    <message>
        <source>%1 is not a folder. DictraDesk needs it as the folder for its recordings; move the file away.</source>
        <translation>%1 ist kein Ordner. DictraDesk braucht ihn als Ordner für seine Aufnahmen; verschieben Sie die Datei.</translation>
    </message>
    <message>
        <source>The folder %1 belongs to another user; DictraDesk does not keep recordings there.</source>
        <translation>Der Ordner %1 gehört einem anderen Benutzer; DictraDesk bewahrt dort keine Aufnahmen auf.</translation>
    </message>
    <message>
        <source>No folder for recordings: the user&apos;s data location is unknown (set HOME or XDG_DATA_HOME)</source>
        <translation>Kein Ordner für Aufnahmen: Der Datenort des Benutzers ist unbekannt (setzen Sie HOME oder XDG_DATA_HOME)</translation>
    </message>
    <message>
        <source>The folder %1 cannot be created</source>
        <translation>Der Ordner %1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>The recordings folder %1 changed while it was checked</source>
        <translation>Der Aufnahmeordner %1 hat sich während der Prüfung verändert</translation>
    </message>
    <message>
        <source>No folder for recordings</source>
        <translation>Kein Ordner für Aufnahmen</translation>
    </message>
    <message>
        <source>The recordings folder %1 does not exist</source>
        <translation>Der Aufnahmeordner %1 existiert nicht</translation>
    </message>
</context>
<context>
    <name>dictra::settingcontrol</name>
    <message>
        <source>Hotkey</source>
        <translation>Tastenkürzel</translation>
    </message>
    <message>
        <source>Output Mode</source>
        <translation>Ausgabemodus</translation>
    </message>
    <message>
        <source>Press the hotkey to record, press it again to transcribe</source>
        <translation>Drücken Sie das Tastenkürzel zum Aufnehmen und erneut zum Transkribieren</translation>
    </message>
    <message>
        <source>Press and hold the hotkey to record, release to transcribe</source>
        <translation>Halten Sie das Tastenkürzel zum Aufnehmen gedrückt und lassen Sie es zum Transkribieren los</translation>
    </message>
    <message>
        <source>Text will be automatically pasted into the focused app.</source>
        <translation>Der Text wird automatisch in das Programm mit dem Fokus eingefügt.</translation>
    </message>
    <message>
        <source>Text will be copied to clipboard only.</source>
        <translation>Der Text wird nur in die Zwischenablage kopiert.</translation>
    </message>
</context>
</TS>
