<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AddFileRoutes</name>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="48"/>
        <source>1 file or folder could not be added:<byte value="xd"/></source>
        <translation>1 Datei oder Ordner konnte nicht hinzugefügt werden:<byte value="xd"/></translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="49"/>
        <source>%1 files or folders could not be added:<byte value="xd"/></source>
        <translation>%1 Dateien oder Ordner konnten nicht hinzugefügt werden:<byte value="xd"/></translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="55"/>
        <source><byte value="xd"/>...and %1 more.</source>
        <translation><byte value="xd"/>… und %1 weitere.</translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="87"/>
        <source>Enter file extension to load:<byte value="xd"/><byte value="xd"/>(* for all files, txt for all txt files, doc for all doc files, etc.)</source>
        <translation>Dateiendung der zu ladenden Dateien:<byte value="xd"/><byte value="xd"/>(* für alle Dateien, txt für alle txt-Dateien, doc für alle doc-Dateien usw.)</translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="96"/>
        <source>Please select folder:</source>
        <translation>Bitte einen Ordner wählen:</translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="122"/>
        <source>Add File(s) - Hold Ctrl to select multiple files</source>
        <translation>Datei(en) hinzufügen – Strg gedrückt halten, um mehrere Dateien zu wählen</translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="123"/>
        <source>All Files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="127"/>
        <source>You&apos;ve selected too many files to add.<byte value="xd"/><byte value="xd"/>Please try adding via the &quot;Add All&quot; button.</source>
        <translation>Sie haben zu viele Dateien zum Hinzufügen gewählt.<byte value="xd"/><byte value="xd"/>Bitte fügen Sie sie über die Schaltfläche „Alle Dateien im Ordner“ hinzu.</translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="133"/>
        <source>The file dialog failed (error %1).</source>
        <translation>Der Dateidialog ist fehlgeschlagen (Fehler %1).</translation>
    </message>
</context>
<context>
    <name>Form1</name>
    <message>
        <location filename="../src/app/form1.cpp" line="142"/>
        <source>Invalid picture</source>
        <translation>Ungültiges Bild</translation>
    </message>
    <message>
        <location filename="../src/app/form1.cpp" line="156"/>
        <source>File(s)</source>
        <translation>Datei(en)</translation>
    </message>
    <message>
        <location filename="../src/app/form1.cpp" line="157"/>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
    <message>
        <location filename="../src/app/form1.cpp" line="203"/>
        <source>The home page could not be opened.</source>
        <translation>Die Homepage konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <location filename="../src/app/form1.cpp" line="381"/>
        <source>The skin file could not be loaded: </source>
        <translation>Die Skin-Datei konnte nicht geladen werden: </translation>
    </message>
</context>
<context>
    <name>PasswordStrength</name>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="54"/>
        <source>about 1 year</source>
        <translation>etwa 1 Jahr</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="55"/>
        <source>about %n years</source>
        <translation>etwa %n Jahren</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="56"/>
        <source>about 1 month</source>
        <translation>etwa 1 Monat</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="57"/>
        <source>about %n months</source>
        <translation>etwa %n Monaten</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="58"/>
        <source>about 1 day</source>
        <translation>etwa 1 Tag</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="59"/>
        <source>about %n days</source>
        <translation>etwa %n Tagen</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="60"/>
        <source>about 1 hour</source>
        <translation>etwa 1 Stunde</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="61"/>
        <source>about %n hours</source>
        <translation>etwa %n Stunden</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="62"/>
        <source>about 1 minute</source>
        <translation>etwa 1 Minute</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="63"/>
        <source>about %n minutes</source>
        <translation>etwa %n Minuten</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="64"/>
        <source>about 1 second</source>
        <translation>etwa 1 Sekunde</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="65"/>
        <source>about %n seconds</source>
        <translation>etwa %n Sekunden</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="68"/>
        <source>centuries</source>
        <translation>Jahrhunderten</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="78"/>
        <source>less than a second</source>
        <translation>weniger als einer Sekunde</translation>
    </message>
</context>
<context>
    <name>PasswordStrengthHint</name>
    <message>
        <location filename="../src/app/passwordstrengthhint.cpp" line="59"/>
        <source>Weak password: guessed in %1</source>
        <translation>Schwaches Passwort: erraten in %1</translation>
    </message>
    <message>
        <location filename="../src/app/passwordstrengthhint.cpp" line="59"/>
        <source>Time to guess it: %1</source>
        <translation>Zu erraten in %1</translation>
    </message>
    <message>
        <location filename="../src/app/passwordstrengthhint.cpp" line="64"/>
        <source>This password can be guessed in %1. Encrypt with it anyway?</source>
        <translation>Dieses Passwort lässt sich in %1 erraten. Trotzdem damit verschlüsseln?</translation>
    </message>
</context>
<context>
    <name>ShownText</name>
    <message>
        <location filename="../src/app/showntext.cpp" line="19"/>
        <source>Done Encrypting.</source>
        <translation>Verschlüsselt.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="20"/>
        <source>Done Decrypting.</source>
        <translation>Entschlüsselt.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="21"/>
        <source>Error occured while encrypting this file</source>
        <translation>Fehler beim Verschlüsseln dieser Datei</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="22"/>
        <source>Error occured while decrypting this file</source>
        <translation>Fehler beim Entschlüsseln dieser Datei</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="23"/>
        <source>Encrypting..</source>
        <translation>Verschlüsseln..</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="24"/>
        <source>Decrypting..</source>
        <translation>Entschlüsseln..</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="25"/>
        <source> Name kept: </source>
        <translation> Name beibehalten: </translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="26"/>
        <source>it cannot be hidden.</source>
        <translation>er lässt sich nicht verbergen.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="27"/>
        <source>not a name this program hid.</source>
        <translation>kein von diesem Programm verborgener Name.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="28"/>
        <source>a file with that name already exists.</source>
        <translation>eine Datei dieses Namens existiert bereits.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="29"/>
        <source> The encrypted file was kept: </source>
        <translation> Die verschlüsselte Datei wurde behalten: </translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="30"/>
        <source>This file is already encrypted.</source>
        <translation>Bereits verschlüsselt.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="31"/>
        <source>This file is not encrypted.</source>
        <translation>Nicht verschlüsselt.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="32"/>
        <source>Invalid Decrypt Password.</source>
        <translation>Falsches Passwort.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="33"/>
        <source>The file was encrypted by a newer version of Quorrix and cannot be opened here.</source>
        <translation>Die Datei wurde mit einer neueren Quorrix-Version verschlüsselt und kann hier nicht geöffnet werden.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="34"/>
        <source>The file is damaged or was altered.</source>
        <translation>Die Datei ist beschädigt oder wurde verändert.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="35"/>
        <source>The file is in use by another run.</source>
        <translation>Die Datei wird von einem anderen Durchlauf bearbeitet.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="36"/>
        <source>The file changed after it was processed.</source>
        <translation>Die Datei hat sich nach der Bearbeitung geändert.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="37"/>
        <source>The encrypted file under the hidden name changed meanwhile, so it was kept.</source>
        <translation>Die verschlüsselte Datei unter dem verborgenen Namen hat sich inzwischen geändert und wurde daher behalten.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="38"/>
        <source>Preparing the key...</source>
        <translation>Schlüssel wird vorbereitet …</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="39"/>
        <source>Strong encryption needs a password: the file was left as it was.</source>
        <translation>Starke Verschlüsselung braucht ein Passwort: Die Datei blieb unverändert.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="40"/>
        <source>Unexpected failure.</source>
        <translation>Unerwarteter Fehler.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="41"/>
        <source>Not enough memory.</source>
        <translation>Nicht genug Arbeitsspeicher.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="42"/>
        <source>The file is too large.</source>
        <translation>Die Datei ist zu groß.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="44"/>
        <source>Progress Bar</source>
        <translation>Fortschrittsanzeige</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="45"/>
        <source>Processing: </source>
        <translation>In Arbeit: </translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="47"/>
        <source>No files added.</source>
        <translation>Keine Dateien hinzugefügt.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="48"/>
        <source>Done.</source>
        <translation>Fertig.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="49"/>
        <source>Application Error</source>
        <translation>Anwendungsfehler</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="50"/>
        <source>This password cannot be used to encrypt: it holds characters that the classic file format cannot store, and each of them would be stored as &quot;?&quot;.<byte value="xd"/><byte value="xd"/>The classic format accepts the Western European letters, digits and signs of Windows-1252 (for example A to Z, a to z, 0 to 9, é, ü, ß, ñ, €, @ and the space). Please choose a password made of these characters.</source>
        <translation>Mit diesem Passwort kann nicht verschlüsselt werden: Es enthält Zeichen, die das klassische Dateiformat nicht speichern kann; jedes davon würde als „?“ gespeichert.<byte value="xd"/><byte value="xd"/>Das klassische Format nimmt die westeuropäischen Buchstaben, Ziffern und Zeichen von Windows-1252 an (zum Beispiel A bis Z, a bis z, 0 bis 9, é, ü, ß, ñ, €, @ und das Leerzeichen). Bitte wählen Sie ein Passwort aus diesen Zeichen.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="56"/>
        <source>Would you like this software to open the folder where these sample files are stored (so that you can view them before working with them)?</source>
        <translation>Soll das Programm den Ordner öffnen, in dem diese Beispieldateien liegen (damit Sie sie ansehen können, bevor Sie mit ihnen arbeiten)?</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="58"/>
        <source>This password is too long: a password may hold at most 4096 bytes of text (4096 Western letters, fewer of other scripts). Please choose a shorter one.</source>
        <translation>Dieses Passwort ist zu lang: Ein Passwort darf höchstens 4096 Byte Text umfassen (4096 westliche Buchstaben, weniger in anderen Schriften). Bitte wählen Sie ein kürzeres.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="61"/>
        <source>This password holds a broken character (half of a pair that makes one character) and cannot be used. Please type the password again.</source>
        <translation>Dieses Passwort enthält ein beschädigtes Zeichen (die Hälfte eines Paares, das ein Zeichen bildet) und kann nicht verwendet werden. Bitte geben Sie das Passwort erneut ein.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="63"/>
        <source>Strong encryption needs a password. Please type one in the password box.</source>
        <translation>Starke Verschlüsselung braucht ein Passwort. Bitte geben Sie eines in das Passwortfeld ein.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="64"/>
        <source>the hidden name would be too long.</source>
        <translation>der verborgene Name wäre zu lang.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="65"/>
        <source>the restored name would be too long.</source>
        <translation>der wiederhergestellte Name wäre zu lang.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="66"/>
        <source>the name with .qrx would be too long.</source>
        <translation>der Name mit .qrx wäre zu lang.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="66"/>
        <source>The path is a symbolic link, and links are never followed.</source>
        <translation>Der Pfad ist ein symbolischer Link, und Links wird nie gefolgt.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="67"/>
        <source>The path leads through a symbolic link, and links are never followed.</source>
        <translation>Der Pfad führt über einen symbolischen Link, und Links wird nie gefolgt.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="72"/>
        <source>Or tick &quot;Strong encryption&quot;, which takes any password.</source>
        <translation>Oder kreuzen Sie „Stark verschlüsseln“ an, das jedes Passwort annimmt.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="78"/>
        <source>A strong file in the list asks for a key that takes %1 MiB of memory and %2 passes to derive, more than Quorrix uses for its own files: roughly %3 seconds for each such key, and up to %4 of them in this run. A file made to slow your computer down asks for this too.<byte value="xd"/><byte value="xd"/>Derive such keys in this run? With No, those files are left as they were.</source>
        <translation>Eine stark verschlüsselte Datei in der Liste verlangt einen Schlüssel, dessen Ableitung %1 MiB Speicher und %2 Durchgänge braucht, mehr als Quorrix für seine eigenen Dateien verwendet: etwa %3 Sekunden für jeden solchen Schlüssel, und bis zu %4 davon in diesem Durchlauf. Auch eine Datei, die Ihren Computer ausbremsen soll, verlangt das.<byte value="xd"/><byte value="xd"/>Solche Schlüssel in diesem Durchlauf ableiten? Mit Nein bleiben diese Dateien unverändert.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="83"/>
        <source>Not decrypted: its key takes %1 MiB of memory and %2 passes to derive, and this run was told not to derive such keys. The file was left as it was.</source>
        <translation>Nicht entschlüsselt: Der Schlüssel der Datei braucht %1 MiB Speicher und %2 Durchgänge, und dieser Durchlauf soll solche Schlüssel nicht ableiten. Die Datei blieb unverändert.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="86"/>
        <source>Not decrypted: its key takes %1 MiB of memory and %2 passes to derive, more than Quorrix uses; such keys are derived only when allowed (quorrix-cli --allow-costly-files). The file was left as it was.</source>
        <translation>Nicht entschlüsselt: Der Schlüssel der Datei braucht %1 MiB Speicher und %2 Durchgänge, mehr als Quorrix verwendet; solche Schlüssel werden nur abgeleitet, wenn es erlaubt ist (quorrix-cli --allow-costly-files). Die Datei blieb unverändert.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="90"/>
        <source>Not decrypted: its key takes %1 MiB of memory and %2 passes to derive, and this run already derived %3 such keys, the most one run derives. The file was left as it was.</source>
        <translation>Nicht entschlüsselt: Der Schlüssel der Datei braucht %1 MiB Speicher und %2 Durchgänge, und dieser Durchlauf hat schon %3 solche Schlüssel abgeleitet, mehr leitet ein Durchlauf nicht ab. Die Datei blieb unverändert.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="93"/>
        <source>The folder of the sample files could not be opened: %1</source>
        <translation>Der Ordner der Beispieldateien konnte nicht geöffnet werden: %1</translation>
    </message>
</context>
<context>
    <name>Ui::Form1</name>
    <message>
        <location filename="../src/app/form1ui.cpp" line="82"/>
        <source>Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal full names.</source>
        <translation>Dateien hierher ziehen. Doppelklick entfernt einen Eintrag. Die Linie | nach rechts aus dem Fenster ziehen, um ganze Namen zu sehen.</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="95"/>
        <source>Add File(s)</source>
        <translation>Datei(en) hinzufügen</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="96"/>
        <source>Add All File(s) In Folder</source>
        <translation>Alle Dateien im Ordner</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="97"/>
        <source>Clear List</source>
        <translation>Liste leeren</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="98"/>
        <source>Load Sample/Example Files</source>
        <translation>Beispieldateien laden</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="100"/>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="103"/>
        <source>Encrypt</source>
        <translation>Verschlüsseln</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="106"/>
        <source>Decrypt</source>
        <translation>Entschlüsseln</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="109"/>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="127"/>
        <source>Encrypt Options</source>
        <translation>Verschlüsselung</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="130"/>
        <source>Encrypt contents of files</source>
        <translation>Dateiinhalte</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="133"/>
        <source>Encrypt contents of files and filename</source>
        <translation>Dateiinhalte und Dateinamen</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="150"/>
        <source>Strong encryption</source>
        <translation>Stark verschlüsseln</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="153"/>
        <source>Encrypts each file&apos;s content in an authenticated format: without the password nobody can read it or change it unnoticed, provided the password is a good one. The name is protected the same way only with &quot;Encrypt contents of files and filename&quot;; otherwise it stays readable, with &quot;.qrx&quot; appended, and decrypting takes the &quot;.qrx&quot; away again. Files encrypted this way open only in Quorrix 1.1 or later. Ticked unless you chose otherwise: without it files are written in the classic format, which stores the password in the file and only hides files from casual viewing.</source>
        <translation>Verschlüsselt den Inhalt jeder Datei in einem authentifizierten Format: Ohne das Passwort kann niemand ihn lesen oder unbemerkt ändern, sofern das Passwort gut ist. Der Name wird nur mit „Dateiinhalte und Dateinamen“ ebenso geschützt; sonst bleibt er lesbar, mit angehängtem „.qrx“, und das Entschlüsseln nimmt das „.qrx“ wieder weg. So verschlüsselte Dateien lassen sich erst ab Quorrix 1.1 öffnen. Angehakt, solange Sie nichts anderes gewählt haben: Ohne das Häkchen werden Dateien im klassischen Format geschrieben, das das Passwort in der Datei speichert und Dateien nur vor flüchtigen Blicken verbirgt.</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="158"/>
        <source>Protects the content; the name too with &quot;...and filename&quot;.</source>
        <translation>Schützt den Inhalt; mit „…und Dateinamen“ auch den Namen.</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="252"/>
        <source>Hides from casual viewing only; stores the password in the file.</source>
        <translation>Verbirgt nur vor flüchtigen Blicken; das Passwort steht in der Datei.</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="164"/>
        <source>Start Encrypting / Decrypting</source>
        <translation>Verschlüsseln / Entschlüsseln starten</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="172"/>
        <source>Progress Bar</source>
        <translation>Fortschrittsanzeige</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="186"/>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="187"/>
        <source>File(s)</source>
        <translation>Datei(en)</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="188"/>
        <source>Progress</source>
        <translation>Fortschritt</translation>
    </message>
</context>
</TS>
