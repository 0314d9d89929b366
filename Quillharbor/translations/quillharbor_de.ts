<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutBox</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Quillharbor</source>
        <translation>Quillharbor</translation>
    </message>
    <message>
        <source>Version 2.0</source>
        <translation>Version 2.0</translation>
    </message>
    <message>
        <source>The Quillharbor project</source>
        <translation>Das Quillharbor-Projekt</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>DicomOptions</name>
    <message>
        <source>Options</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Options Locked</source>
        <translation>Einstellungen gesperrt</translation>
    </message>
    <message>
        <source>Dicom Options</source>
        <translation>Dicom-Einstellungen</translation>
    </message>
    <message>
        <source>Destinations</source>
        <translation>Ziele</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>AET</source>
        <translation>AET</translation>
    </message>
    <message>
        <source>Add destination</source>
        <translation>Ziel hinzufügen</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>Remove destination</source>
        <translation>Ziel entfernen</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>Prüfen</translation>
    </message>
    <message>
        <source>Red = Unreachable
Black = Ok</source>
        <translation>Rot = nicht erreichbar
Schwarz = OK</translation>
    </message>
    <message>
        <source>TLS of the selected destination</source>
        <translation>TLS des gewählten Ziels</translation>
    </message>
    <message>
        <source>TLS...</source>
        <translation>TLS...</translation>
    </message>
    <message>
        <source>DICOM over TLS for the selected destination</source>
        <translation>DICOM über TLS für das gewählte Ziel</translation>
    </message>
    <message>
        <source>Destination type</source>
        <translation>Zieltyp</translation>
    </message>
    <message>
        <source>Query - MWL</source>
        <translation>Query - MWL</translation>
    </message>
    <message>
        <source>Query - StudyRoot</source>
        <translation>Query - StudyRoot</translation>
    </message>
    <message>
        <source>Query - PatientRoot</source>
        <translation>Query - PatientRoot</translation>
    </message>
    <message>
        <source>Storage</source>
        <translation>Storage</translation>
    </message>
    <message>
        <source>General DICOM </source>
        <translation>DICOM allgemein </translation>
    </message>
    <message>
        <source>Calling AET</source>
        <translation>Aufrufender AET</translation>
    </message>
    <message>
        <source>Timeout (s)</source>
        <translation>Zeitlimit (s)</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>Poll Interval (s)</source>
        <translation>Abfrageintervall (s)</translation>
    </message>
    <message>
        <source>60</source>
        <translation>60</translation>
    </message>
    <message>
        <source>Default values</source>
        <translation>Standardwerte</translation>
    </message>
    <message>
        <source>Institution Name:</source>
        <translation>Einrichtung:</translation>
    </message>
    <message>
        <source>Station Name:</source>
        <translation>Stationsname:</translation>
    </message>
    <message>
        <source>PatientID for Study ID</source>
        <translation>Patienten-ID als Studien-ID</translation>
    </message>
    <message>
        <source>User Interface Options</source>
        <translation>Oberflächeneinstellungen</translation>
    </message>
    <message>
        <source>Require Study Id</source>
        <translation>Studien-ID erforderlich</translation>
    </message>
    <message>
        <source>Require Study Description</source>
        <translation>Studienbeschreibung erforderlich</translation>
    </message>
    <message>
        <source>Require Series Description</source>
        <translation>Serienbeschreibung erforderlich</translation>
    </message>
    <message>
        <source>General options</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Default Study Descriptions</source>
        <translation>Standard-Studienbeschreibungen</translation>
    </message>
    <message>
        <source>Add study description</source>
        <translation>Studienbeschreibung hinzufügen</translation>
    </message>
    <message>
        <source>Remove study description</source>
        <translation>Studienbeschreibung entfernen</translation>
    </message>
    <message>
        <source>Default Series Description</source>
        <translation>Standard-Serienbeschreibung</translation>
    </message>
    <message>
        <source>Add series description</source>
        <translation>Serienbeschreibung hinzufügen</translation>
    </message>
    <message>
        <source>Remove series description</source>
        <translation>Serienbeschreibung entfernen</translation>
    </message>
    <message>
        <source>Userinterface Options</source>
        <translation>Oberflächeneinstellungen</translation>
    </message>
    <message>
        <source>Allow adding new patients</source>
        <translation>Neue Patienten zulassen</translation>
    </message>
    <message>
        <source>Allow saving of queries</source>
        <translation>Speichern von Suchen zulassen</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>Sprache:</translation>
    </message>
    <message>
        <source>English</source>
        <translation>Englisch</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>Japanisch</translation>
    </message>
    <message>
        <source>A new language shows at the next start.</source>
        <translation>Eine neue Sprache gilt ab dem nächsten Start.</translation>
    </message>
    <message>
        <source>Storage Options</source>
        <translation>Speicherung</translation>
    </message>
    <message>
        <source>Store text of PDF</source>
        <translation>PDF-Text speichern</translation>
    </message>
    <message>
        <source>Disable Raster EMF</source>
        <translation>Raster EMF deaktivieren</translation>
    </message>
    <message>
        <source>Allow combine files</source>
        <translation>Dateikombination zulassen</translation>
    </message>
    <message>
        <source>Import source document</source>
        <translation>Quelldokument importieren</translation>
    </message>
    <message>
        <source>Query Options</source>
        <translation>Sucheinstellungen</translation>
    </message>
    <message>
        <source>All CAPS Search</source>
        <translation>Großbuchstaben-Suche</translation>
    </message>
    <message>
        <source>Append * to queries</source>
        <translation>* an Suchen anhängen</translation>
    </message>
    <message>
        <source>Storage Type</source>
        <translation>Speicherart</translation>
    </message>
    <message>
        <source>Encapsulated PDF</source>
        <translation>Encapsulated PDF</translation>
    </message>
    <message>
        <source>Secondary Capture</source>
        <translation>Secondary Capture</translation>
    </message>
    <message>
        <source>Resolution:</source>
        <translation>Auflösung:</translation>
    </message>
    <message>
        <source> dpi</source>
        <translation> dpi</translation>
    </message>
    <message>
        <source>Matching</source>
        <translation>Zuordnung</translation>
    </message>
    <message>
        <source>Rules that find the patient in the printed document, tried in this order (the value is the expression&apos;s first group in parentheses):</source>
        <translation>Regeln, die den Patienten im gedruckten Dokument finden, in dieser Reihenfolge versucht (der Wert ist die erste Klammergruppe des Ausdrucks):</translation>
    </message>
    <message>
        <source>Matching rules</source>
        <translation>Zuordnungsregeln</translation>
    </message>
    <message>
        <source>Search field</source>
        <translation>Suchfeld</translation>
    </message>
    <message>
        <source>Regular expression</source>
        <translation>Regulärer Ausdruck</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>Nach unten</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>Standard</translation>
    </message>
    <message>
        <source>Try on this document</source>
        <translation>An diesem Dokument testen</translation>
    </message>
    <message>
        <source>What the rules find</source>
        <translation>Was die Regeln finden</translation>
    </message>
    <message>
        <source>00000</source>
        <translation>00000</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>Job</name>
    <message>
        <source>The print file could not be converted to PDF.

Command: %1
Reason: %2</source>
        <translation>Die Druckdatei konnte nicht in PDF umgewandelt werden.

Befehl: %1
Grund: %2</translation>
    </message>
    <message>
        <source>the converter ended with status %1</source>
        <translation>der Konverter endete mit Status %1</translation>
    </message>
    <message>
        <source>the converter wrote no PDF</source>
        <translation>der Konverter hat kein PDF geschrieben</translation>
    </message>
    <message>
        <source>the converter&apos;s PDF cannot be opened</source>
        <translation>das PDF des Konverters lässt sich nicht öffnen</translation>
    </message>
    <message>
        <source>the converter&apos;s PDF has no page</source>
        <translation>das PDF des Konverters hat keine Seite</translation>
    </message>
    <message>
        <source>it could not be kept: %1</source>
        <translation>es konnte nicht aufbewahrt werden: %1</translation>
    </message>
    <message>
        <source>it could not be kept: %1 cannot be opened (%2)</source>
        <translation>es konnte nicht aufbewahrt werden: %1 lässt sich nicht öffnen (%2)</translation>
    </message>
    <message>
        <source>it could not be kept: %1 cannot be read</source>
        <translation>es konnte nicht aufbewahrt werden: %1 lässt sich nicht lesen</translation>
    </message>
    <message>
        <source>The printed document could not be read: %1.
Converter output (last lines):
%2
</source>
        <translation>Das gedruckte Dokument konnte nicht gelesen werden: %1.
Ausgabe des Konverters (letzte Zeilen):
%2
</translation>
    </message>
    <message>
        <source>the program was asked to end (SIGTERM)</source>
        <translation>das Programm wurde zum Beenden aufgefordert (SIGTERM)</translation>
    </message>
    <message>
        <source>the desktop session ended</source>
        <translation>die Desktop-Sitzung wurde beendet</translation>
    </message>
    <message>
        <source>The patient selection form is not available in this installation; the document was not stored.</source>
        <translation>Das Fenster zur Patientenauswahl fehlt in dieser Installation; das Dokument wurde nicht gespeichert.</translation>
    </message>
    <message>
        <source>The printed document was not stored: %1 while the selection window was open.
</source>
        <translation>Das gedruckte Dokument wurde nicht gespeichert: %1, während das Auswahlfenster offen war.
</translation>
    </message>
    <message>
        <source>Select printingmode</source>
        <translation>Druckmodus wählen</translation>
    </message>
    <message>
        <source>Continue to select patient ?</source>
        <translation>Weiter zur Patientenauswahl?</translation>
    </message>
    <message>
        <source>The printed document could not be read (%1). It was kept in %2.</source>
        <translation>Das gedruckte Dokument konnte nicht gelesen werden (%1). Es wurde in %2 aufbewahrt.</translation>
    </message>
    <message>
        <source>The printed document could not be read (%1); %2.</source>
        <translation>Das gedruckte Dokument konnte nicht gelesen werden (%1); %2.</translation>
    </message>
</context>
<context>
    <name>Matching</name>
    <message>
        <source>Patient ID</source>
        <translation>Patienten-ID</translation>
    </message>
    <message>
        <source>Accession number</source>
        <translation>Auftragsnummer</translation>
    </message>
    <message>
        <source>Requested procedure ID</source>
        <translation>ID der angeforderten Prozedur</translation>
    </message>
    <message>
        <source>Patient name</source>
        <translation>Patientenname</translation>
    </message>
    <message>
        <source>Birth date</source>
        <translation>Geburtsdatum</translation>
    </message>
    <message>
        <source>%1 %2 found on page %3</source>
        <translation>%1 %2 auf Seite %3 gefunden</translation>
    </message>
    <message>
        <source>&quot;%1&quot; on page %2</source>
        <translation>„%1“ auf Seite %2</translation>
    </message>
    <message>
        <source>dd.MM.yyyy</source>
        <comment>date format of the notices</comment>
        <translation>dd.MM.yyyy</translation>
    </message>
    <message>
        <source>more than one patient id (%1)</source>
        <translation>mehr als eine Patienten-ID (%1)</translation>
    </message>
    <message>
        <source>more than one accession number (%1)</source>
        <translation>mehr als eine Auftragsnummer (%1)</translation>
    </message>
    <message>
        <source>more than one requested procedure id (%1)</source>
        <translation>mehr als eine ID der angeforderten Prozedur (%1)</translation>
    </message>
    <message>
        <source>more than one patient name (%1)</source>
        <translation>mehr als einen Patientennamen (%1)</translation>
    </message>
    <message>
        <source>more than one birth date (%1)</source>
        <translation>mehr als ein Geburtsdatum (%1)</translation>
    </message>
    <message>
        <source>a patient id that cannot be read (%1)</source>
        <translation>eine nicht lesbare Patienten-ID (%1)</translation>
    </message>
    <message>
        <source>an accession number that cannot be read (%1)</source>
        <translation>eine nicht lesbare Auftragsnummer (%1)</translation>
    </message>
    <message>
        <source>a requested procedure id that cannot be read (%1)</source>
        <translation>eine nicht lesbare ID der angeforderten Prozedur (%1)</translation>
    </message>
    <message>
        <source>a patient name that cannot be read (%1)</source>
        <translation>einen nicht lesbaren Patientennamen (%1)</translation>
    </message>
    <message>
        <source>a birth date that cannot be read (%1)</source>
        <translation>ein nicht lesbares Geburtsdatum (%1)</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 und %2</translation>
    </message>
    <message>
        <source>the expression is empty</source>
        <translation>der Ausdruck ist leer</translation>
    </message>
    <message>
        <source>the expression does not compile: %1 (at character %2)</source>
        <translation>der Ausdruck ist ungültig: %1 (bei Zeichen %2)</translation>
    </message>
    <message>
        <source>the expression has no capture group ( ) for the value</source>
        <translation>der Ausdruck hat keine Klammergruppe ( ) für den Wert</translation>
    </message>
    <message>
        <source>the matching rules cannot be read: %1</source>
        <translation>die Zuordnungsregeln können nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>no field it feeds</source>
        <translation>kein gültiges Suchfeld</translation>
    </message>
    <message>
        <source>The document names %1: no patient was preselected.</source>
        <translation>Das Dokument nennt %1: Es wurde kein Patient vorausgewählt.</translation>
    </message>
    <message>
        <source>%1 entries match %2: pick the patient.</source>
        <translation>%2: %1 Treffer. Bitte wählen Sie den Patienten aus.</translation>
    </message>
    <message>
        <source>%1, but the entry found is %2 (patient ID %3): no patient was preselected.</source>
        <translation>%1, aber der Treffer ist %2 (Patienten-ID %3): Es wurde kein Patient vorausgewählt.</translation>
    </message>
    <message>
        <source>1 entry matches %1: check it and pick the patient.</source>
        <translation>%1: 1 Treffer. Bitte prüfen Sie ihn und wählen Sie den Patienten aus.</translation>
    </message>
    <message>
        <source>%1, but the entry found is %2: no patient was preselected.</source>
        <translation>%1, aber der Treffer ist %2: Es wurde kein Patient vorausgewählt.</translation>
    </message>
    <message>
        <source>%1, but %2 was born %3: no patient was preselected.</source>
        <translation>%1, aber %2 ist am %3 geboren: Es wurde kein Patient vorausgewählt.</translation>
    </message>
    <message>
        <source>%1.</source>
        <translation>%1.</translation>
    </message>
    <message>
        <source>This document names %1 patients (%2). Store the page under %3?</source>
        <translation>Dieses Dokument nennt %1 Patienten (%2). Seite unter %3 speichern?</translation>
    </message>
    <message>
        <source>This document names %1 patients (%2). Store all %3 pages under %4?</source>
        <translation>Dieses Dokument nennt %1 Patienten (%2). Alle %3 Seiten unter %4 speichern?</translation>
    </message>
    <message>
        <source>The document names %1. Store the page under %2?</source>
        <translation>Das Dokument nennt %1. Seite unter %2 speichern?</translation>
    </message>
    <message>
        <source>The document names %1. Store all %2 pages under %3?</source>
        <translation>Das Dokument nennt %1. Alle %2 Seiten unter %3 speichern?</translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation>(kein Name)</translation>
    </message>
</context>
<context>
    <name>Report</name>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>PACS unavailable.
<byte value="xd"/>Press Ok to start spooling.
<byte value="xd"/></source>
        <translation>PACS nicht erreichbar.
<byte value="xd"/>Mit OK beginnt das Spoolen.
<byte value="xd"/></translation>
    </message>
    <message>
        <source>While sending the document to the destination:</source>
        <translation>Beim Senden des Dokuments an das Ziel:</translation>
    </message>
    <message>
        <source>Hostname: %1</source>
        <translation>Hostname: %1</translation>
    </message>
    <message>
        <source>Port: %1</source>
        <translation>Port: %1</translation>
    </message>
    <message>
        <source>AET: %1</source>
        <translation>AET: %1</translation>
    </message>
    <message>
        <source>The following error occurred:</source>
        <translation>Folgender Fehler ist aufgetreten:</translation>
    </message>
    <message>
        <source>1 object of the document stored.</source>
        <translation>1 Objekt des Dokuments gespeichert.</translation>
    </message>
    <message>
        <source>%1 objects of the document stored.</source>
        <translation>%1 Objekte des Dokuments gespeichert.</translation>
    </message>
    <message>
        <source>1 object %1</source>
        <translation>1 Objekt: %1</translation>
    </message>
    <message>
        <source>%1 objects %2</source>
        <translation>%1 Objekte: %2</translation>
    </message>
    <message>
        <source>1 object spooled in %1; the spooler sends it when the destination answers.</source>
        <translation>1 Objekt in %1 zwischengespeichert; der Spooler sendet es, sobald das Ziel antwortet.</translation>
    </message>
    <message>
        <source>%1 objects spooled in %2; the spooler sends them when the destination answers.</source>
        <translation>%1 Objekte in %2 zwischengespeichert; der Spooler sendet sie, sobald das Ziel antwortet.</translation>
    </message>
    <message>
        <source>1 object spooled in %1; no spooler can send it: %2</source>
        <translation>1 Objekt in %1 zwischengespeichert; kein Spooler kann es senden: %2</translation>
    </message>
    <message>
        <source>%1 objects spooled in %2; no spooler can send them: %3</source>
        <translation>%1 Objekte in %2 zwischengespeichert; kein Spooler kann sie senden: %3</translation>
    </message>
    <message>
        <source>1 object not stored, kept in %1 with the reason.</source>
        <translation>1 Objekt nicht gespeichert, mit dem Grund in %1 aufbewahrt.</translation>
    </message>
    <message>
        <source>%1 objects not stored, kept in %2 with the reason.</source>
        <translation>%1 Objekte nicht gespeichert, mit dem Grund in %2 aufbewahrt.</translation>
    </message>
    <message>
        <source>The spool folder could not take the document: %1</source>
        <translation>Der Spool-Ordner konnte das Dokument nicht aufnehmen: %1</translation>
    </message>
    <message>
        <source>1 object not stored.</source>
        <translation>1 Objekt nicht gespeichert.</translation>
    </message>
    <message>
        <source>%1 objects not stored.</source>
        <translation>%1 Objekte nicht gespeichert.</translation>
    </message>
    <message>
        <source>The document could not be kept as DICOM objects: %1</source>
        <translation>Das Dokument konnte nicht als DICOM-Objekte aufbewahrt werden: %1</translation>
    </message>
    <message>
        <source>The document could not be kept.</source>
        <translation>Das Dokument konnte nicht aufbewahrt werden.</translation>
    </message>
    <message>
        <source>The document is kept whole as %1.</source>
        <translation>Das Dokument ist vollständig aufbewahrt als %1.</translation>
    </message>
    <message>
        <source>The document might not have been stored or only partially!</source>
        <translation>Das Dokument wurde möglicherweise nicht oder nur teilweise gespeichert!</translation>
    </message>
    <message>
        <source>The document is safe: it waits in the spool and is sent when the archive answers.</source>
        <translation>Das Dokument ist sicher: Es wartet im Spool und wird gesendet, sobald das Archiv antwortet.</translation>
    </message>
    <message>
        <source>The document is safe: %1 pages wait in the spool and are sent when the archive answers.</source>
        <translation>Das Dokument ist sicher: %1 Seiten warten im Spool und werden gesendet, sobald das Archiv antwortet.</translation>
    </message>
    <message>
        <source>Error storing spool file :%1</source>
        <translation>Fehler beim Speichern der Spool-Datei: %1</translation>
    </message>
</context>
<context>
    <name>Search</name>
    <message>
        <source>out of resources</source>
        <translation>Ressourcen erschöpft</translation>
    </message>
    <message>
        <source>identifier does not match SOP class</source>
        <translation>Identifier passt nicht zur SOP-Klasse</translation>
    </message>
    <message>
        <source>unable to process</source>
        <translation>Verarbeitung nicht möglich</translation>
    </message>
    <message>
        <source>SOP class not supported</source>
        <translation>SOP-Klasse nicht unterstützt</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>still pending</source>
        <translation>noch ausstehend</translation>
    </message>
    <message>
        <source>failure</source>
        <translation>fehlgeschlagen</translation>
    </message>
    <message>
        <source>The query failed: %1</source>
        <translation>Die Abfrage ist fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>The query failed.</source>
        <translation>Die Abfrage ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Failed to initialize the network</source>
        <translation>Das Netzwerk konnte nicht initialisiert werden</translation>
    </message>
    <message>
        <source>TLS with the worklist at %1:%2 failed: %3</source>
        <translation>TLS mit der Arbeitsliste unter %1:%2 fehlgeschlagen: %3</translation>
    </message>
    <message>
        <source>TLS with the archive at %1:%2 failed: %3</source>
        <translation>TLS mit dem Archiv unter %1:%2 fehlgeschlagen: %3</translation>
    </message>
    <message>
        <source>Failed to create association parameters</source>
        <translation>Assoziationsparameter konnten nicht erstellt werden</translation>
    </message>
    <message>
        <source>Failed to set the AP titles</source>
        <translation>AP-Titel konnten nicht gesetzt werden</translation>
    </message>
    <message>
        <source>Failed to set the transport layer type</source>
        <translation>Typ der Transportschicht konnte nicht gesetzt werden</translation>
    </message>
    <message>
        <source>Failed to set the presentation addresses</source>
        <translation>Präsentationsadressen konnten nicht gesetzt werden</translation>
    </message>
    <message>
        <source>Failed to add presentation context</source>
        <translation>Präsentationskontext konnte nicht hinzugefügt werden</translation>
    </message>
    <message>
        <source>No presentation context</source>
        <translation>Kein Präsentationskontext</translation>
    </message>
    <message>
        <source>The search found more matches than shown; refine the search (the list stops at %1).</source>
        <translation>Die Suche hat mehr Treffer gefunden als angezeigt; bitte schränken Sie die Suche ein (die Liste endet bei %1).</translation>
    </message>
    <message>
        <source>The search failed: the worklist broke off the connection before the search ended.</source>
        <translation>Die Suche ist fehlgeschlagen: Die Arbeitsliste hat die Verbindung vor dem Ende der Suche abgebrochen.</translation>
    </message>
    <message>
        <source>The search failed: the archive broke off the connection before the search ended.</source>
        <translation>Die Suche ist fehlgeschlagen: Das Archiv hat die Verbindung vor dem Ende der Suche abgebrochen.</translation>
    </message>
    <message>
        <source>The search failed: the worklist sent no answer within %1 s (the time-out).</source>
        <translation>Die Suche ist fehlgeschlagen: Die Arbeitsliste hat nicht innerhalb von %1 s (Zeitlimit) geantwortet.</translation>
    </message>
    <message>
        <source>The search failed: the archive sent no answer within %1 s (the time-out).</source>
        <translation>Die Suche ist fehlgeschlagen: Das Archiv hat nicht innerhalb von %1 s (Zeitlimit) geantwortet.</translation>
    </message>
    <message>
        <source>The search failed: an answer of the worklist could not be read (%1).</source>
        <translation>Die Suche ist fehlgeschlagen: Eine Antwort der Arbeitsliste war nicht lesbar (%1).</translation>
    </message>
    <message>
        <source>The search failed: an answer of the archive could not be read (%1).</source>
        <translation>Die Suche ist fehlgeschlagen: Eine Antwort des Archivs war nicht lesbar (%1).</translation>
    </message>
    <message>
        <source>The search failed: the worklist ended it with status 0x%1 (%2).</source>
        <translation>Die Suche ist fehlgeschlagen: Die Arbeitsliste hat sie mit Status 0x%1 (%2) beendet.</translation>
    </message>
    <message>
        <source>The search failed: the archive ended it with status 0x%1 (%2).</source>
        <translation>Die Suche ist fehlgeschlagen: Das Archiv hat sie mit Status 0x%1 (%2) beendet.</translation>
    </message>
    <message>
        <source>The search failed: the worklist ended it with status 0x%1 (%2): %3.</source>
        <translation>Die Suche ist fehlgeschlagen: Die Arbeitsliste hat sie mit Status 0x%1 (%2) beendet: %3.</translation>
    </message>
    <message>
        <source>The search failed: the archive ended it with status 0x%1 (%2): %3.</source>
        <translation>Die Suche ist fehlgeschlagen: Das Archiv hat sie mit Status 0x%1 (%2) beendet: %3.</translation>
    </message>
    <message>
        <source>The worklist at %1:%2 refused the connection: nothing listens on that port.</source>
        <translation>Die Arbeitsliste unter %1:%2 hat die Verbindung abgelehnt: Auf diesem Port läuft kein Dienst.</translation>
    </message>
    <message>
        <source>The archive at %1:%2 refused the connection: nothing listens on that port.</source>
        <translation>Das Archiv unter %1:%2 hat die Verbindung abgelehnt: Auf diesem Port läuft kein Dienst.</translation>
    </message>
    <message>
        <source>The worklist at %1:%2 did not answer within %3 s.</source>
        <translation>Die Arbeitsliste unter %1:%2 hat nicht innerhalb von %3 s geantwortet.</translation>
    </message>
    <message>
        <source>The archive at %1:%2 did not answer within %3 s.</source>
        <translation>Das Archiv unter %1:%2 hat nicht innerhalb von %3 s geantwortet.</translation>
    </message>
    <message>
        <source>The worklist at %1:%2 does not know this station&apos;s AE title %3.</source>
        <translation>Die Arbeitsliste unter %1:%2 kennt den AE-Titel %3 dieser Station nicht.</translation>
    </message>
    <message>
        <source>The archive at %1:%2 does not know this station&apos;s AE title %3.</source>
        <translation>Das Archiv unter %1:%2 kennt den AE-Titel %3 dieser Station nicht.</translation>
    </message>
    <message>
        <source>The worklist at %1:%2 does not answer to the AE title %3: check the AE title in the options.</source>
        <translation>Die Arbeitsliste unter %1:%2 antwortet nicht auf den AE-Titel %3: Prüfen Sie den AE-Titel in den Einstellungen.</translation>
    </message>
    <message>
        <source>The archive at %1:%2 does not answer to the AE title %3: check the AE title in the options.</source>
        <translation>Das Archiv unter %1:%2 antwortet nicht auf den AE-Titel %3: Prüfen Sie den AE-Titel in den Einstellungen.</translation>
    </message>
    <message>
        <source>The worklist&apos;s host name %1 is not known on this network.</source>
        <translation>Der Hostname %1 der Arbeitsliste ist in diesem Netzwerk unbekannt.</translation>
    </message>
    <message>
        <source>The archive&apos;s host name %1 is not known on this network.</source>
        <translation>Der Hostname %1 des Archivs ist in diesem Netzwerk unbekannt.</translation>
    </message>
    <message>
        <source>The worklist at %1:%2 cannot be reached from this computer.</source>
        <translation>Die Arbeitsliste unter %1:%2 ist von diesem Computer aus nicht erreichbar.</translation>
    </message>
    <message>
        <source>The archive at %1:%2 cannot be reached from this computer.</source>
        <translation>Das Archiv unter %1:%2 ist von diesem Computer aus nicht erreichbar.</translation>
    </message>
    <message>
        <source>The worklist at %1:%2 refused the search (%3).</source>
        <translation>Die Arbeitsliste unter %1:%2 hat die Suche abgelehnt (%3).</translation>
    </message>
    <message>
        <source>The archive at %1:%2 refused the search (%3).</source>
        <translation>Das Archiv unter %1:%2 hat die Suche abgelehnt (%3).</translation>
    </message>
    <message>
        <source>The worklist at %1:%2 could not be reached (%3).</source>
        <translation>Die Arbeitsliste unter %1:%2 war nicht erreichbar (%3).</translation>
    </message>
    <message>
        <source>The archive at %1:%2 could not be reached (%3).</source>
        <translation>Das Archiv unter %1:%2 war nicht erreichbar (%3).</translation>
    </message>
    <message>
        <source>Incomplete list: %1</source>
        <translation>Unvollständige Liste: %1</translation>
    </message>
    <message>
        <source>&gt;Unknown&lt;</source>
        <translation>&gt;Unbekannt&lt;</translation>
    </message>
</context>
<context>
    <name>SelectPatient</name>
    <message>
        <source>Select Patient and Study</source>
        <translation>Patient und Studie auswählen</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Patientid:</source>
        <translation>Patienten-ID:</translation>
    </message>
    <message>
        <source>Birthdate:</source>
        <translation>Geburtsdatum:</translation>
    </message>
    <message>
        <source>Sex:</source>
        <translation>Geschlecht:</translation>
    </message>
    <message>
        <source>Male</source>
        <translation>Männlich</translation>
    </message>
    <message>
        <source>Female</source>
        <translation>Weiblich</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>Divers</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Accession Nr.:</source>
        <translation>Auftragsnr.:</translation>
    </message>
    <message>
        <source>Studydate:</source>
        <translation>Studiendatum:</translation>
    </message>
    <message>
        <source>Req. Proc. Id:</source>
        <translation>ID angef. Proz.:</translation>
    </message>
    <message>
        <source>Sched. Stat. AET:</source>
        <translation>Gepl. Station (AET):</translation>
    </message>
    <message>
        <source>Startdate:</source>
        <translation>Startdatum:</translation>
    </message>
    <message>
        <source>Modality:</source>
        <translation>Modalität:</translation>
    </message>
    <message>
        <source>AU</source>
        <translation>AU</translation>
    </message>
    <message>
        <source>BI</source>
        <translation>BI</translation>
    </message>
    <message>
        <source>CD</source>
        <translation>CD</translation>
    </message>
    <message>
        <source>CR</source>
        <translation>CR</translation>
    </message>
    <message>
        <source>CT</source>
        <translation>CT</translation>
    </message>
    <message>
        <source>DD</source>
        <translation>DD</translation>
    </message>
    <message>
        <source>DG</source>
        <translation>DG</translation>
    </message>
    <message>
        <source>DX</source>
        <translation>DX</translation>
    </message>
    <message>
        <source>ECG</source>
        <translation>ECG</translation>
    </message>
    <message>
        <source>EPS</source>
        <translation>EPS</translation>
    </message>
    <message>
        <source>ES</source>
        <translation>ES</translation>
    </message>
    <message>
        <source>GM</source>
        <translation>GM</translation>
    </message>
    <message>
        <source>HC</source>
        <translation>HC</translation>
    </message>
    <message>
        <source>HD</source>
        <translation>HD</translation>
    </message>
    <message>
        <source>IO</source>
        <translation>IO</translation>
    </message>
    <message>
        <source>IVUS</source>
        <translation>IVUS</translation>
    </message>
    <message>
        <source>KO</source>
        <translation>KO</translation>
    </message>
    <message>
        <source>LS</source>
        <translation>LS</translation>
    </message>
    <message>
        <source>MG</source>
        <translation>MG</translation>
    </message>
    <message>
        <source>MR</source>
        <translation>MR</translation>
    </message>
    <message>
        <source>NM</source>
        <translation>NM</translation>
    </message>
    <message>
        <source>OP</source>
        <translation>OP</translation>
    </message>
    <message>
        <source>OT</source>
        <translation>OT</translation>
    </message>
    <message>
        <source>PR</source>
        <translation>PR</translation>
    </message>
    <message>
        <source>PT</source>
        <translation>PT</translation>
    </message>
    <message>
        <source>PX</source>
        <translation>PX</translation>
    </message>
    <message>
        <source>RG</source>
        <translation>RG</translation>
    </message>
    <message>
        <source>RTDOSE</source>
        <translation>RTDOSE</translation>
    </message>
    <message>
        <source>RTIMAGE</source>
        <translation>RTIMAGE</translation>
    </message>
    <message>
        <source>RTPLAN</source>
        <translation>RTPLAN</translation>
    </message>
    <message>
        <source>RTRECORD</source>
        <translation>RTRECORD</translation>
    </message>
    <message>
        <source>RTSTRUCT</source>
        <translation>RTSTRUCT</translation>
    </message>
    <message>
        <source>SM</source>
        <translation>SM</translation>
    </message>
    <message>
        <source>SMR</source>
        <translation>SMR</translation>
    </message>
    <message>
        <source>SR</source>
        <translation>SR</translation>
    </message>
    <message>
        <source>ST</source>
        <translation>ST</translation>
    </message>
    <message>
        <source>TG</source>
        <translation>TG</translation>
    </message>
    <message>
        <source>US</source>
        <translation>US</translation>
    </message>
    <message>
        <source>XA</source>
        <translation>XA</translation>
    </message>
    <message>
        <source>XC</source>
        <translation>XC</translation>
    </message>
    <message>
        <source>Search results</source>
        <translation>Suchergebnisse</translation>
    </message>
    <message>
        <source>Patientname</source>
        <translation>Patientenname</translation>
    </message>
    <message>
        <source>Patientid :</source>
        <translation>Patienten-ID:</translation>
    </message>
    <message>
        <source>Birthdate :</source>
        <translation>Geburtsdatum:</translation>
    </message>
    <message>
        <source>Sex :</source>
        <translation>Geschlecht:</translation>
    </message>
    <message>
        <source>Studies</source>
        <translation>Studien</translation>
    </message>
    <message>
        <source>Study ID</source>
        <translation>Studien-ID</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Accession number</source>
        <translation>Auftragsnummer</translation>
    </message>
    <message>
        <source>Study ID:</source>
        <translation>Studien-ID:</translation>
    </message>
    <message>
        <source>Study Description:</source>
        <translation>Studienbeschreibung:</translation>
    </message>
    <message>
        <source>Series number:</source>
        <translation>Seriennummer:</translation>
    </message>
    <message>
        <source>Series Description:</source>
        <translation>Serienbeschreibung:</translation>
    </message>
    <message>
        <source>Ref.Physician:</source>
        <translation>Überw. Arzt:</translation>
    </message>
    <message>
        <source>Referring Physician</source>
        <translation>Überweisender Arzt</translation>
    </message>
    <message>
        <source>Operator name:</source>
        <translation>Bediener:</translation>
    </message>
    <message>
        <source>&amp;Search</source>
        <translation>&amp;Suchen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>No matching results found</source>
        <translation>Keine Treffer gefunden</translation>
    </message>
    <message>
        <source>Query Source :</source>
        <translation>Suchquelle:</translation>
    </message>
    <message>
        <source>Load, save or delete queries</source>
        <translation>Suchen laden, speichern oder löschen</translation>
    </message>
    <message>
        <source>Query name</source>
        <translation>Name der Suche</translation>
    </message>
    <message>
        <source>-- empty slot 1 --</source>
        <translation>-- leerer Platz 1 --</translation>
    </message>
    <message>
        <source>-- empty slot 2 --</source>
        <translation>-- leerer Platz 2 --</translation>
    </message>
    <message>
        <source>-- empty slot 3 --</source>
        <translation>-- leerer Platz 3 --</translation>
    </message>
    <message>
        <source>-- empty slot 4 --</source>
        <translation>-- leerer Platz 4 --</translation>
    </message>
    <message>
        <source>-- empty slot 5 --</source>
        <translation>-- leerer Platz 5 --</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Destination :</source>
        <translation>Ziel:</translation>
    </message>
    <message>
        <source>Don&apos;t print</source>
        <translation>Nicht drucken</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Weiter</translation>
    </message>
    <message>
        <source>Pages : 0</source>
        <translation>Seiten: 0</translation>
    </message>
    <message>
        <source>Import File</source>
        <translation>Datei importieren</translation>
    </message>
    <message>
        <source>Add Patient</source>
        <translation>Patient hinzufügen</translation>
    </message>
    <message>
        <source>Patient parameters</source>
        <translation>Patientendaten</translation>
    </message>
    <message>
        <source>Study parameters</source>
        <translation>Studiendaten</translation>
    </message>
    <message>
        <source>Series parameters</source>
        <translation>Seriendaten</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>Print Preview</source>
        <translation>Druckvorschau</translation>
    </message>
    <message>
        <source>btn1</source>
        <translation>btn1</translation>
    </message>
    <message>
        <source>Edit1</source>
        <translation>Edit1</translation>
    </message>
    <message>
        <source>&amp;Options</source>
        <translation>&amp;Extras</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Einstellungen</translation>
    </message>
    <message>
        <source>Save column layout</source>
        <translation>Spaltenlayout speichern</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>Ü&amp;ber</translation>
    </message>
</context>
<context>
    <name>SendPageError</name>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>The document might not be stored or only partially.</source>
        <translation>Das Dokument wurde möglicherweise nicht oder nur teilweise gespeichert.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>Sending</name>
    <message>
        <source>Number of accepted associations is 0: the destination does not accept %1</source>
        <translation>Keine Assoziation angenommen: das Ziel nimmt %1 nicht an</translation>
    </message>
    <message>
        <source>The destination accepts %1 in none of the transfer syntaxes offered: %2</source>
        <translation>Das Ziel nimmt %1 in keiner der angebotenen Transfer-Syntaxen an: %2</translation>
    </message>
    <message>
        <source>TLS with %1 at %2:%3 failed: %4</source>
        <translation>TLS mit %1 unter %2:%3 ist fehlgeschlagen: %4</translation>
    </message>
    <message>
        <source>This computer&apos;s host name is unknown</source>
        <translation>Der Hostname dieses Computers ist unbekannt</translation>
    </message>
    <message>
        <source>The port &quot;%1&quot; is not a port number</source>
        <translation>Der Port „%1“ ist keine Portnummer</translation>
    </message>
    <message>
        <source>The destination accepts no echo (Verification) from us</source>
        <translation>Das Ziel nimmt von uns kein Echo (Verification) an</translation>
    </message>
    <message>
        <source>no usable host &quot;%1&quot;</source>
        <translation>kein verwendbarer Host „%1“</translation>
    </message>
    <message>
        <source>the port &quot;%1&quot; is not a port number</source>
        <translation>der Port „%1“ ist keine Portnummer</translation>
    </message>
    <message>
        <source>the called AE title &quot;%1&quot; cannot be used</source>
        <translation>der gerufene AE-Titel „%1“ ist nicht verwendbar</translation>
    </message>
    <message>
        <source>the calling AE title &quot;%1&quot; cannot be used</source>
        <translation>der aufrufende AE-Titel „%1“ ist nicht verwendbar</translation>
    </message>
    <message>
        <source>the time-out &quot;%1&quot; is not a whole number of seconds</source>
        <translation>das Zeitlimit „%1“ ist keine ganze Zahl von Sekunden</translation>
    </message>
    <message>
        <source>The destination cannot be used: %1</source>
        <translation>Das Ziel ist nicht verwendbar: %1</translation>
    </message>
    <message>
        <source>The object has no SOP class</source>
        <translation>Das Objekt hat keine SOP-Klasse</translation>
    </message>
    <message>
        <source>The object cannot be decompressed for the destination: %1</source>
        <translation>Das Objekt kann für das Ziel nicht dekomprimiert werden: %1</translation>
    </message>
    <message>
        <source>No presentation context for %1</source>
        <translation>Kein Präsentationskontext für %1</translation>
    </message>
    <message>
        <source>The archive cannot take the object now (status %1)</source>
        <translation>Das Archiv kann das Objekt jetzt nicht annehmen (Status %1)</translation>
    </message>
    <message>
        <source>The archive refused the object with status %1</source>
        <translation>Das Archiv hat das Objekt mit Status %1 abgelehnt</translation>
    </message>
    <message>
        <source>stored</source>
        <translation>gespeichert</translation>
    </message>
    <message>
        <source>stored with warning %1</source>
        <translation>mit Warnung %1 gespeichert</translation>
    </message>
</context>
<context>
    <name>Spool</name>
    <message>
        <source>%1 at %2:%3</source>
        <translation>%1 unter %2:%3</translation>
    </message>
    <message>
        <source>d MMM HH:mm</source>
        <comment>date and time of this year</comment>
        <translation>d. MMM HH:mm</translation>
    </message>
    <message>
        <source>d MMM yyyy HH:mm</source>
        <comment>date and time of another year</comment>
        <translation>d. MMM yyyy HH:mm</translation>
    </message>
    <message>
        <source>1 document waits for an unknown destination since %1</source>
        <translation>1 Dokument wartet seit %1 auf ein unbekanntes Ziel</translation>
    </message>
    <message>
        <source>%1 documents wait for an unknown destination since %2</source>
        <translation>%1 Dokumente warten seit %2 auf ein unbekanntes Ziel</translation>
    </message>
    <message>
        <source>1 document waits for %1 since %2</source>
        <translation>1 Dokument wartet seit %2 auf %1</translation>
    </message>
    <message>
        <source>%1 documents wait for %2 since %3</source>
        <translation>%1 Dokumente warten seit %3 auf %2</translation>
    </message>
    <message>
        <source>%1 for an unknown destination since %2</source>
        <translation>%1 seit %2 auf ein unbekanntes Ziel</translation>
    </message>
    <message>
        <source>%1 for %2 since %3</source>
        <translation>%1 seit %3 auf %2</translation>
    </message>
    <message>
        <source>1 document could not be stored</source>
        <translation>1 Dokument konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>%1 documents could not be stored</source>
        <translation>%1 Dokumente konnten nicht gespeichert werden</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>%1 documents wait: %2</source>
        <translation>%1 Dokumente warten: %2</translation>
    </message>
</context>
<context>
    <name>StoreProgress</name>
    <message>
        <source>Quillharbor</source>
        <translation>Quillharbor</translation>
    </message>
    <message>
        <source>Storing the document</source>
        <translation>Dokument wird gespeichert</translation>
    </message>
</context>
<context>
    <name>TlsSettings</name>
    <message>
        <source>TLS</source>
        <translation>TLS</translation>
    </message>
    <message>
        <source>Use DICOM TLS (never in the clear)</source>
        <translation>DICOM TLS verwenden (nie unverschlüsselt)</translation>
    </message>
    <message>
        <source>Security profile</source>
        <translation>Sicherheitsprofil</translation>
    </message>
    <message>
        <source>Trusted certificates (file)</source>
        <translation>Vertrauenswürdige Zertifikate (Datei)</translation>
    </message>
    <message>
        <source>the system&apos;s</source>
        <translation>die des Systems</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Choose the trusted certificates file</source>
        <translation>Datei mit vertrauenswürdigen Zertifikaten wählen</translation>
    </message>
    <message>
        <source>Trusted certificates (folder)</source>
        <translation>Vertrauenswürdige Zertifikate (Ordner)</translation>
    </message>
    <message>
        <source>Choose the trusted certificates folder</source>
        <translation>Ordner mit vertrauenswürdigen Zertifikaten wählen</translation>
    </message>
    <message>
        <source>Refuse a peer whose certificate is not trusted</source>
        <translation>Gegenstelle mit nicht vertrauenswürdigem Zertifikat ablehnen</translation>
    </message>
    <message>
        <source>Refuse a certificate not made out to the host</source>
        <translation>Zertifikat ablehnen, das nicht auf den Host ausgestellt ist</translation>
    </message>
    <message>
        <source>Client certificate</source>
        <translation>Client-Zertifikat</translation>
    </message>
    <message>
        <source>none</source>
        <translation>keines</translation>
    </message>
    <message>
        <source>Choose the client certificate</source>
        <translation>Client-Zertifikat wählen</translation>
    </message>
    <message>
        <source>Key of the certificate</source>
        <translation>Schlüssel des Zertifikats</translation>
    </message>
    <message>
        <source>readable by its owner only</source>
        <translation>nur für den Besitzer lesbar</translation>
    </message>
    <message>
        <source>Choose the key file</source>
        <translation>Schlüsseldatei wählen</translation>
    </message>
    <message>
        <source>Key password file</source>
        <translation>Schlüssel-Passwortdatei</translation>
    </message>
    <message>
        <source>none (a key without password)</source>
        <translation>keine (Schlüssel ohne Passwort)</translation>
    </message>
    <message>
        <source>Choose the key password file</source>
        <translation>Schlüssel-Passwortdatei wählen</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>Prüfen</translation>
    </message>
    <message>
        <source>Verify the destination over TLS</source>
        <translation>Ziel über TLS prüfen</translation>
    </message>
</context>
<context>
    <name>qh::TOrvanePatientSelectorListView</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Patient ID</source>
        <translation>Patienten-ID</translation>
    </message>
    <message>
        <source>Accession #</source>
        <translation>Auftragsnr.</translation>
    </message>
    <message>
        <source>Req. Proc. ID</source>
        <translation>Proz.-ID</translation>
    </message>
    <message>
        <source>SPS Description</source>
        <translation>Schrittbeschreibung</translation>
    </message>
    <message>
        <source>SPS Start Date</source>
        <translation>Startdatum</translation>
    </message>
    <message>
        <source>BirthDate</source>
        <translation>Geburtsdatum</translation>
    </message>
    <message>
        <source>Sex</source>
        <translation>Geschlecht</translation>
    </message>
</context>
<context>
    <name>qh::forms::TAboutBox</name>
    <message>
        <source>Version %1</source>
        <translation>Version %1</translation>
    </message>
    <message>
        <source>Comments and questions are welcome: the README of Quillharbor says where to send them.</source>
        <translation>Kommentare und Fragen sind willkommen: Wohin Sie sie senden können, steht in der README von Quillharbor.</translation>
    </message>
</context>
<context>
    <name>qh::forms::TDicomOptions</name>
    <message>
        <source>Search field of rule %1</source>
        <translation>Suchfeld der Regel %1</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Beschreibung</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>Aet</source>
        <translation>AET</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>row %1</source>
        <translation>Zeile %1</translation>
    </message>
    <message>
        <source>Verify: every destination answers.</source>
        <translation>Prüfen: Alle Ziele antworten.</translation>
    </message>
    <message>
        <source>Verify: no answer from %1.</source>
        <translation>Prüfen: Keine Antwort von %1.</translation>
    </message>
    <message>
        <source>answers over TLS; certificate %1</source>
        <translation>antwortet über TLS; Zertifikat %1</translation>
    </message>
    <message>
        <source>not shown</source>
        <translation>nicht angezeigt</translation>
    </message>
    <message>
        <source>answers (without TLS)</source>
        <translation>antwortet (ohne TLS)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Duplicate descriptions found at Row %1 and Row %2 in the Destinations list on the DICOM options tab, please correct</source>
        <translation>Doppelte Beschreibungen in Zeile %1 und Zeile %2 der Zielliste auf der Registerkarte „Dicom-Einstellungen“, bitte korrigieren Sie dies</translation>
    </message>
    <message>
        <source>There is no printed document to try the rules on.</source>
        <translation>Es gibt kein gedrucktes Dokument, an dem die Regeln getestet werden können.</translation>
    </message>
    <message>
        <source>The printed document cannot be read: %1</source>
        <translation>Das gedruckte Dokument kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>no value at %1</source>
        <translation>kein Wert bei %1</translation>
    </message>
    <message>
        <source>Rule %1 (%2): %3</source>
        <translation>Regel %1 (%2): %3</translation>
    </message>
    <message>
        <source>nothing found</source>
        <translation>nichts gefunden</translation>
    </message>
    <message>
        <source>The document names %1: no patient would be preselected.</source>
        <translation>Das Dokument nennt %1: Es würde kein Patient vorausgewählt.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Unable to store changes!</source>
        <translation>Änderungen können nicht gespeichert werden!</translation>
    </message>
    <message>
        <source>Left out of the settings file:</source>
        <translation>Aus der Einstellungsdatei nicht übernommen:</translation>
    </message>
    <message>
        <source>Do you want to continue ?</source>
        <translation>Möchten Sie fortfahren?</translation>
    </message>
    <message>
        <source>Matching rule %1: %2</source>
        <translation>Zuordnungsregel %1: %2</translation>
    </message>
    <message>
        <source>No storage destinations are specified.</source>
        <translation>Es sind keine Speicherziele angegeben.</translation>
    </message>
    <message>
        <source>No query sources are specified.</source>
        <translation>Es sind keine Suchquellen angegeben.</translation>
    </message>
</context>
<context>
    <name>qh::forms::TSelectPatient</name>
    <message>
        <source>Please select a destination</source>
        <translation>Bitte wählen Sie ein Ziel</translation>
    </message>
    <message>
        <source>No storage destination is configured, so the document cannot be stored: Options &gt; Settings</source>
        <translation>Es ist kein Speicherziel konfiguriert, daher kann das Dokument nicht gespeichert werden: Extras &gt; Einstellungen</translation>
    </message>
    <message>
        <source>Please search for the patient and select it</source>
        <translation>Bitte suchen Sie den Patienten und wählen Sie ihn aus</translation>
    </message>
    <message>
        <source>Storing the document stopped (%1); the printed document was kept at %2</source>
        <translation>Das Speichern des Dokuments wurde abgebrochen (%1); das gedruckte Dokument liegt unter %2</translation>
    </message>
    <message>
        <source>Save debug information</source>
        <translation>Debug-Informationen speichern</translation>
    </message>
    <message>
        <source>The query source &quot;%1&quot; is not configured: Options &gt; Settings</source>
        <translation>Die Suchquelle „%1“ ist nicht konfiguriert: Extras &gt; Einstellungen</translation>
    </message>
    <message>
        <source>The query source &quot;%1&quot; has no valid port (&quot;%2&quot;): Options &gt; Settings</source>
        <translation>Die Suchquelle „%1“ hat keinen gültigen Port („%2“): Extras &gt; Einstellungen</translation>
    </message>
    <message>
        <source>No query source is configured: Options &gt; Settings</source>
        <translation>Es ist keine Suchquelle konfiguriert: Extras &gt; Einstellungen</translation>
    </message>
    <message>
        <source>The printed document could not be read, so it cannot be stored.</source>
        <translation>Das gedruckte Dokument konnte nicht gelesen werden und kann daher nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>Pages : %1</source>
        <translation>Seiten: %1</translation>
    </message>
    <message>
        <source>Printing cancelled</source>
        <translation>Drucken abgebrochen</translation>
    </message>
    <message>
        <source>Please enter the patient&apos;s name and ID</source>
        <translation>Bitte geben Sie Patientenname und Patienten-ID ein</translation>
    </message>
    <message>
        <source>Discard this document?</source>
        <translation>Dieses Dokument verwerfen?</translation>
    </message>
    <message>
        <source>This file cannot be imported: %1. Nothing was imported.</source>
        <translation>Diese Datei kann nicht importiert werden: %1. Es wurde nichts importiert.</translation>
    </message>
    <message>
        <source>The patient %1 has no name. Store the document under this patient?</source>
        <translation>Der Patient %1 hat keinen Namen. Dokument unter diesem Patienten speichern?</translation>
    </message>
    <message>
        <source>Searching…</source>
        <translation>Suche läuft…</translation>
    </message>
    <message>
        <source>Searching %1…</source>
        <translation>%1 wird durchsucht…</translation>
    </message>
    <message>
        <source>No matching results found</source>
        <translation>Keine passenden Ergebnisse gefunden</translation>
    </message>
    <message>
        <source>%1: &lt;a href=&quot;open&quot;&gt;see %2&lt;/a&gt; &amp;nbsp; &lt;a href=&quot;dismiss&quot;&gt;Dismiss&lt;/a&gt;</source>
        <translation>%1: &lt;a href=&quot;open&quot;&gt;siehe %2&lt;/a&gt; &amp;nbsp; &lt;a href=&quot;dismiss&quot;&gt;Ausblenden&lt;/a&gt;</translation>
    </message>
    <message>
        <source>The debug archive was not written: %1</source>
        <translation>Das Debug-Archiv wurde nicht geschrieben: %1</translation>
    </message>
    <message>
        <source>Select a correct slot</source>
        <translation>Bitte einen gültigen Platz wählen</translation>
    </message>
    <message>
        <source>The saved query was not saved: other users could read %1</source>
        <translation>Die Suche wurde nicht gespeichert: andere Benutzer könnten %1 lesen</translation>
    </message>
    <message>
        <source>-- empty slot %1 --</source>
        <translation>-- leerer Platz %1 --</translation>
    </message>
</context>
<context>
    <name>qh::forms::TStoreProgress</name>
    <message>
        <source>Preparing page %1 of %2</source>
        <translation>Seite %1 von %2 wird vorbereitet</translation>
    </message>
    <message>
        <source>Storing page %1 of %2 to %3</source>
        <translation>Seite %1 von %2 wird in %3 gespeichert</translation>
    </message>
    <message>
        <source>Storing the document to %1</source>
        <translation>Dokument wird in %1 gespeichert</translation>
    </message>
</context>
<context>
    <name>qh::forms::TTlsSettings</name>
    <message>
        <source>BCP 195 non-downgrading (TLS 1.2 or newer)</source>
        <translation>BCP 195 ohne Downgrade (TLS 1.2 oder neuer)</translation>
    </message>
    <message>
        <source>BCP 195 (may fall back to TLS 1.0 or 1.1)</source>
        <translation>BCP 195 (Rückfall auf TLS 1.0 oder 1.1 möglich)</translation>
    </message>
    <message>
        <source>BCP 195 extended (TLS 1.2 or newer, strongest ciphers)</source>
        <translation>BCP 195 erweitert (TLS 1.2 oder neuer, stärkste Verschlüsselung)</translation>
    </message>
    <message>
        <source>TLS of %1</source>
        <translation>TLS von %1</translation>
    </message>
    <message>
        <source>Trusted certificates</source>
        <translation>Vertrauenswürdige Zertifikate</translation>
    </message>
</context>
</TS>
