<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>AddFileRoutes</name>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="48"/>
        <source>1 file or folder could not be added:<byte value="xd"/></source>
        <translation>1 fichier ou dossier n’a pas pu être ajouté :<byte value="xd"/></translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="49"/>
        <source>%1 files or folders could not be added:<byte value="xd"/></source>
        <translation>%1 fichiers ou dossiers n’ont pas pu être ajoutés :<byte value="xd"/></translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="55"/>
        <source><byte value="xd"/>...and %1 more.</source>
        <translation><byte value="xd"/>… et %1 de plus.</translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="87"/>
        <source>Enter file extension to load:<byte value="xd"/><byte value="xd"/>(* for all files, txt for all txt files, doc for all doc files, etc.)</source>
        <translation>Extension des fichiers à charger :<byte value="xd"/><byte value="xd"/>(* pour tous les fichiers, txt pour tous les fichiers txt, doc pour tous les fichiers doc, etc.)</translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="96"/>
        <source>Please select folder:</source>
        <translation>Veuillez choisir un dossier :</translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="122"/>
        <source>Add File(s) - Hold Ctrl to select multiple files</source>
        <translation>Ajouter des fichiers – maintenez Ctrl pour en choisir plusieurs</translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="123"/>
        <source>All Files</source>
        <translation>Tous les fichiers</translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="127"/>
        <source>You&apos;ve selected too many files to add.<byte value="xd"/><byte value="xd"/>Please try adding via the &quot;Add All&quot; button.</source>
        <translation>Vous avez choisi trop de fichiers à ajouter.<byte value="xd"/><byte value="xd"/>Essayez plutôt le bouton « Tout le dossier ».</translation>
    </message>
    <message>
        <location filename="../src/app/addfileroutes.cpp" line="133"/>
        <source>The file dialog failed (error %1).</source>
        <translation>La boîte de dialogue des fichiers a échoué (erreur %1).</translation>
    </message>
</context>
<context>
    <name>Form1</name>
    <message>
        <location filename="../src/app/form1.cpp" line="142"/>
        <source>Invalid picture</source>
        <translation>Image non valide</translation>
    </message>
    <message>
        <location filename="../src/app/form1.cpp" line="156"/>
        <source>File(s)</source>
        <translation>Fichier(s)</translation>
    </message>
    <message>
        <location filename="../src/app/form1.cpp" line="157"/>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
    <message>
        <location filename="../src/app/form1.cpp" line="203"/>
        <source>The home page could not be opened.</source>
        <translation>La page d’accueil n’a pas pu être ouverte.</translation>
    </message>
    <message>
        <location filename="../src/app/form1.cpp" line="381"/>
        <source>The skin file could not be loaded: </source>
        <translation>Le fichier d’habillage n’a pas pu être chargé : </translation>
    </message>
</context>
<context>
    <name>PasswordStrength</name>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="54"/>
        <source>about 1 year</source>
        <translation>environ 1 an</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="55"/>
        <source>about %n years</source>
        <translation>environ %n ans</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="56"/>
        <source>about 1 month</source>
        <translation>environ 1 mois</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="57"/>
        <source>about %n months</source>
        <translation>environ %n mois</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="58"/>
        <source>about 1 day</source>
        <translation>environ 1 jour</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="59"/>
        <source>about %n days</source>
        <translation>environ %n jours</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="60"/>
        <source>about 1 hour</source>
        <translation>environ 1 heure</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="61"/>
        <source>about %n hours</source>
        <translation>environ %n heures</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="62"/>
        <source>about 1 minute</source>
        <translation>environ 1 minute</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="63"/>
        <source>about %n minutes</source>
        <translation>environ %n minutes</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="64"/>
        <source>about 1 second</source>
        <translation>environ 1 seconde</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="65"/>
        <source>about %n seconds</source>
        <translation>environ %n secondes</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="68"/>
        <source>centuries</source>
        <translation>plusieurs siècles</translation>
    </message>
    <message>
        <location filename="../src/crypto/passwordstrength.cpp" line="78"/>
        <source>less than a second</source>
        <translation>moins d’une seconde</translation>
    </message>
</context>
<context>
    <name>PasswordStrengthHint</name>
    <message>
        <location filename="../src/app/passwordstrengthhint.cpp" line="59"/>
        <source>Weak password: guessed in %1</source>
        <translation>Mot de passe faible : deviné en %1</translation>
    </message>
    <message>
        <location filename="../src/app/passwordstrengthhint.cpp" line="59"/>
        <source>Time to guess it: %1</source>
        <translation>Temps pour le deviner : %1</translation>
    </message>
    <message>
        <location filename="../src/app/passwordstrengthhint.cpp" line="64"/>
        <source>This password can be guessed in %1. Encrypt with it anyway?</source>
        <translation>Ce mot de passe peut être deviné en %1. Chiffrer avec lui quand même ?</translation>
    </message>
</context>
<context>
    <name>ShownText</name>
    <message>
        <location filename="../src/app/showntext.cpp" line="19"/>
        <source>Done Encrypting.</source>
        <translation>Chiffré.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="20"/>
        <source>Done Decrypting.</source>
        <translation>Déchiffré.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="21"/>
        <source>Error occured while encrypting this file</source>
        <translation>Erreur lors du chiffrement de ce fichier</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="22"/>
        <source>Error occured while decrypting this file</source>
        <translation>Erreur lors du déchiffrement de ce fichier</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="23"/>
        <source>Encrypting..</source>
        <translation>Chiffrement..</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="24"/>
        <source>Decrypting..</source>
        <translation>Déchiffrement..</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="25"/>
        <source> Name kept: </source>
        <translation> Nom conservé : </translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="26"/>
        <source>it cannot be hidden.</source>
        <translation>il ne peut pas être masqué.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="27"/>
        <source>not a name this program hid.</source>
        <translation>ce n’est pas un nom masqué par ce programme.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="28"/>
        <source>a file with that name already exists.</source>
        <translation>un fichier de ce nom existe déjà.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="29"/>
        <source> The encrypted file was kept: </source>
        <translation> Le fichier chiffré a été conservé : </translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="30"/>
        <source>This file is already encrypted.</source>
        <translation>Fichier déjà chiffré.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="31"/>
        <source>This file is not encrypted.</source>
        <translation>Fichier non chiffré.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="32"/>
        <source>Invalid Decrypt Password.</source>
        <translation>Mot de passe incorrect.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="33"/>
        <source>The file was encrypted by a newer version of Quorrix and cannot be opened here.</source>
        <translation>Le fichier a été chiffré par une version plus récente de Quorrix et ne peut pas être ouvert ici.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="34"/>
        <source>The file is damaged or was altered.</source>
        <translation>Le fichier est endommagé ou a été modifié.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="35"/>
        <source>The file is in use by another run.</source>
        <translation>Le fichier est utilisé par un autre traitement.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="36"/>
        <source>The file changed after it was processed.</source>
        <translation>Le fichier a changé après son traitement.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="37"/>
        <source>The encrypted file under the hidden name changed meanwhile, so it was kept.</source>
        <translation>Le fichier chiffré sous le nom masqué a changé entre-temps ; il a donc été conservé.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="38"/>
        <source>Preparing the key...</source>
        <translation>Préparation de la clé…</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="39"/>
        <source>Strong encryption needs a password: the file was left as it was.</source>
        <translation>Le chiffrement fort exige un mot de passe : le fichier est resté tel quel.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="40"/>
        <source>Unexpected failure.</source>
        <translation>Échec inattendu.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="41"/>
        <source>Not enough memory.</source>
        <translation>Mémoire insuffisante.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="42"/>
        <source>The file is too large.</source>
        <translation>Le fichier est trop volumineux.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="44"/>
        <source>Progress Bar</source>
        <translation>Barre de progression</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="45"/>
        <source>Processing: </source>
        <translation>En cours : </translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="47"/>
        <source>No files added.</source>
        <translation>Aucun fichier ajouté.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="48"/>
        <source>Done.</source>
        <translation>Terminé.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="49"/>
        <source>Application Error</source>
        <translation>Erreur de l’application</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="50"/>
        <source>This password cannot be used to encrypt: it holds characters that the classic file format cannot store, and each of them would be stored as &quot;?&quot;.<byte value="xd"/><byte value="xd"/>The classic format accepts the Western European letters, digits and signs of Windows-1252 (for example A to Z, a to z, 0 to 9, é, ü, ß, ñ, €, @ and the space). Please choose a password made of these characters.</source>
        <translation>Ce mot de passe ne peut pas servir à chiffrer : il contient des caractères que le format de fichier classique ne sait pas enregistrer, et chacun serait enregistré comme « ? ».<byte value="xd"/><byte value="xd"/>Le format classique accepte les lettres, chiffres et signes d’Europe occidentale de Windows-1252 (par exemple A à Z, a à z, 0 à 9, é, ü, ß, ñ, €, @ et l’espace). Veuillez choisir un mot de passe composé de ces caractères.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="56"/>
        <source>Would you like this software to open the folder where these sample files are stored (so that you can view them before working with them)?</source>
        <translation>Voulez-vous que le programme ouvre le dossier où sont rangés ces fichiers d’exemple (pour les consulter avant de les utiliser) ?</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="58"/>
        <source>This password is too long: a password may hold at most 4096 bytes of text (4096 Western letters, fewer of other scripts). Please choose a shorter one.</source>
        <translation>Ce mot de passe est trop long : un mot de passe peut contenir au plus 4096 octets de texte (4096 lettres occidentales, moins dans d’autres écritures). Veuillez en choisir un plus court.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="61"/>
        <source>This password holds a broken character (half of a pair that makes one character) and cannot be used. Please type the password again.</source>
        <translation>Ce mot de passe contient un caractère cassé (la moitié d’une paire qui forme un caractère) et ne peut pas servir. Veuillez saisir de nouveau le mot de passe.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="63"/>
        <source>Strong encryption needs a password. Please type one in the password box.</source>
        <translation>Le chiffrement fort exige un mot de passe. Veuillez en saisir un dans la zone du mot de passe.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="64"/>
        <source>the hidden name would be too long.</source>
        <translation>le nom masqué serait trop long.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="65"/>
        <source>the restored name would be too long.</source>
        <translation>le nom rétabli serait trop long.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="66"/>
        <source>the name with .qrx would be too long.</source>
        <translation>le nom suivi de .qrx serait trop long.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="66"/>
        <source>The path is a symbolic link, and links are never followed.</source>
        <translation>Le chemin est un lien symbolique, et les liens ne sont jamais suivis.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="67"/>
        <source>The path leads through a symbolic link, and links are never followed.</source>
        <translation>Le chemin passe par un lien symbolique, et les liens ne sont jamais suivis.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="72"/>
        <source>Or tick &quot;Strong encryption&quot;, which takes any password.</source>
        <translation>Ou cochez « Chiffrement fort », qui accepte tout mot de passe.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="78"/>
        <source>A strong file in the list asks for a key that takes %1 MiB of memory and %2 passes to derive, more than Quorrix uses for its own files: roughly %3 seconds for each such key, and up to %4 of them in this run. A file made to slow your computer down asks for this too.<byte value="xd"/><byte value="xd"/>Derive such keys in this run? With No, those files are left as they were.</source>
        <translation>Un fichier au format fort de la liste demande une clé dont la dérivation prend %1 Mio de mémoire et %2 passes, plus que ce que Quorrix utilise pour ses propres fichiers : environ %3 secondes pour chacune de ces clés, et jusqu’à %4 dans ce traitement. Un fichier fait pour ralentir votre ordinateur le demande aussi.<byte value="xd"/><byte value="xd"/>Dériver de telles clés dans ce traitement ? Avec Non, ces fichiers restent tels quels.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="83"/>
        <source>Not decrypted: its key takes %1 MiB of memory and %2 passes to derive, and this run was told not to derive such keys. The file was left as it was.</source>
        <translation>Non déchiffré : sa clé demande %1 Mio de mémoire et %2 passes, et ce traitement ne doit pas dériver de telles clés. Le fichier est resté tel quel.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="86"/>
        <source>Not decrypted: its key takes %1 MiB of memory and %2 passes to derive, more than Quorrix uses; such keys are derived only when allowed (quorrix-cli --allow-costly-files). The file was left as it was.</source>
        <translation>Non déchiffré : sa clé demande %1 Mio de mémoire et %2 passes, plus que ce qu’utilise Quorrix ; de telles clés ne sont dérivées que si c’est permis (quorrix-cli --allow-costly-files). Le fichier est resté tel quel.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="90"/>
        <source>Not decrypted: its key takes %1 MiB of memory and %2 passes to derive, and this run already derived %3 such keys, the most one run derives. The file was left as it was.</source>
        <translation>Non déchiffré : sa clé demande %1 Mio de mémoire et %2 passes, et ce traitement a déjà dérivé %3 clés de ce genre, le maximum pour un traitement. Le fichier est resté tel quel.</translation>
    </message>
    <message>
        <location filename="../src/app/showntext.cpp" line="93"/>
        <source>The folder of the sample files could not be opened: %1</source>
        <translation>Le dossier des fichiers d’exemple n’a pas pu être ouvert : %1</translation>
    </message>
</context>
<context>
    <name>Ui::Form1</name>
    <message>
        <location filename="../src/app/form1ui.cpp" line="82"/>
        <source>Drag and drop files here. Double-click item to remove it. Move | line to right and out of window to reveal full names.</source>
        <translation>Glissez des fichiers ici. Double-cliquez sur un élément pour le retirer. Tirez le trait | vers la droite hors de la fenêtre pour voir les noms complets.</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="95"/>
        <source>Add File(s)</source>
        <translation>Ajouter des fichiers</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="96"/>
        <source>Add All File(s) In Folder</source>
        <translation>Tout le dossier</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="97"/>
        <source>Clear List</source>
        <translation>Vider la liste</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="98"/>
        <source>Load Sample/Example Files</source>
        <translation>Charger les exemples</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="100"/>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="103"/>
        <source>Encrypt</source>
        <translation>Chiffrer</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="106"/>
        <source>Decrypt</source>
        <translation>Déchiffrer</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="109"/>
        <source>Password:</source>
        <translation>Mot de passe :</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="127"/>
        <source>Encrypt Options</source>
        <translation>Options de chiffrement</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="130"/>
        <source>Encrypt contents of files</source>
        <translation>Contenu des fichiers</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="133"/>
        <source>Encrypt contents of files and filename</source>
        <translation>Contenu et nom des fichiers</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="150"/>
        <source>Strong encryption</source>
        <translation>Chiffrement fort</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="153"/>
        <source>Encrypts each file&apos;s content in an authenticated format: without the password nobody can read it or change it unnoticed, provided the password is a good one. The name is protected the same way only with &quot;Encrypt contents of files and filename&quot;; otherwise it stays readable, with &quot;.qrx&quot; appended, and decrypting takes the &quot;.qrx&quot; away again. Files encrypted this way open only in Quorrix 1.1 or later. Ticked unless you chose otherwise: without it files are written in the classic format, which stores the password in the file and only hides files from casual viewing.</source>
        <translation>Chiffre le contenu de chaque fichier dans un format authentifié : sans le mot de passe, personne ne peut le lire ni le modifier sans que cela se voie, pourvu que le mot de passe soit bon. Le nom n’est protégé de même qu’avec « Contenu et nom des fichiers » ; sinon il reste lisible, suivi de « .qrx », que le déchiffrement retire ensuite. Les fichiers chiffrés ainsi ne s’ouvrent qu’avec Quorrix 1.1 ou plus récent. Cochée sauf si vous avez choisi autrement : sans elle, les fichiers sont écrits dans le format classique, qui enregistre le mot de passe dans le fichier et ne cache les fichiers qu’aux regards distraits.</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="158"/>
        <source>Protects the content; the name too with &quot;...and filename&quot;.</source>
        <translation>Protège le contenu, et le nom avec « …et nom des fichiers ».</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="252"/>
        <source>Hides from casual viewing only; stores the password in the file.</source>
        <translation>Masque seulement aux regards ; le mot de passe est dans le fichier.</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="164"/>
        <source>Start Encrypting / Decrypting</source>
        <translation>Lancer le chiffrement / déchiffrement</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="172"/>
        <source>Progress Bar</source>
        <translation>Barre de progression</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="186"/>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="187"/>
        <source>File(s)</source>
        <translation>Fichier(s)</translation>
    </message>
    <message>
        <location filename="../src/app/form1ui.cpp" line="188"/>
        <source>Progress</source>
        <translation>Progression</translation>
    </message>
</context>
</TS>
