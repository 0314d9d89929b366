<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>AboutBox</name>
    <message>
        <source>About</source>
        <translation>バージョン情報</translation>
    </message>
    <message>
        <source>Quillharbor</source>
        <translation>Quillharbor</translation>
    </message>
    <message>
        <source>Version 2.0</source>
        <translation>バージョン 2.0</translation>
    </message>
    <message>
        <source>The Quillharbor project</source>
        <translation>Quillharbor プロジェクト</translation>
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
        <translation>設定</translation>
    </message>
    <message>
        <source>Options Locked</source>
        <translation>設定はロックされています</translation>
    </message>
    <message>
        <source>Dicom Options</source>
        <translation>Dicom設定</translation>
    </message>
    <message>
        <source>Destinations</source>
        <translation>送信先</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>説明</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>ホスト</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>ポート</translation>
    </message>
    <message>
        <source>AET</source>
        <translation>AET</translation>
    </message>
    <message>
        <source>Add destination</source>
        <translation>送信先を追加</translation>
    </message>
    <message>
        <source>+</source>
        <translation>+</translation>
    </message>
    <message>
        <source>Remove destination</source>
        <translation>送信先を削除</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>Red = Unreachable
Black = Ok</source>
        <translation>赤 = 到達不可
黒 = OK</translation>
    </message>
    <message>
        <source>TLS of the selected destination</source>
        <translation>選択した送信先のTLS</translation>
    </message>
    <message>
        <source>TLS...</source>
        <translation>TLS...</translation>
    </message>
    <message>
        <source>DICOM over TLS for the selected destination</source>
        <translation>選択した送信先のDICOM over TLS</translation>
    </message>
    <message>
        <source>Destination type</source>
        <translation>送信先の種類</translation>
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
        <translation>DICOM全般</translation>
    </message>
    <message>
        <source>Calling AET</source>
        <translation>呼出側AET</translation>
    </message>
    <message>
        <source>Timeout (s)</source>
        <translation>タイムアウト (s)</translation>
    </message>
    <message>
        <source>5</source>
        <translation>5</translation>
    </message>
    <message>
        <source>Poll Interval (s)</source>
        <translation>ポーリング間隔 (s)</translation>
    </message>
    <message>
        <source>60</source>
        <translation>60</translation>
    </message>
    <message>
        <source>Default values</source>
        <translation>既定値</translation>
    </message>
    <message>
        <source>Institution Name:</source>
        <translation>施設名:</translation>
    </message>
    <message>
        <source>Station Name:</source>
        <translation>ステーション名:</translation>
    </message>
    <message>
        <source>PatientID for Study ID</source>
        <translation>患者IDを検査IDに使用</translation>
    </message>
    <message>
        <source>User Interface Options</source>
        <translation>ユーザーインターフェース設定</translation>
    </message>
    <message>
        <source>Require Study Id</source>
        <translation>検査IDを必須にする</translation>
    </message>
    <message>
        <source>Require Study Description</source>
        <translation>検査の説明を必須にする</translation>
    </message>
    <message>
        <source>Require Series Description</source>
        <translation>シリーズの説明を必須にする</translation>
    </message>
    <message>
        <source>General options</source>
        <translation>一般設定</translation>
    </message>
    <message>
        <source>Default Study Descriptions</source>
        <translation>既定の検査の説明</translation>
    </message>
    <message>
        <source>Add study description</source>
        <translation>検査の説明を追加</translation>
    </message>
    <message>
        <source>Remove study description</source>
        <translation>検査の説明を削除</translation>
    </message>
    <message>
        <source>Default Series Description</source>
        <translation>既定のシリーズの説明</translation>
    </message>
    <message>
        <source>Add series description</source>
        <translation>シリーズの説明を追加</translation>
    </message>
    <message>
        <source>Remove series description</source>
        <translation>シリーズの説明を削除</translation>
    </message>
    <message>
        <source>Userinterface Options</source>
        <translation>ユーザーインターフェース設定</translation>
    </message>
    <message>
        <source>Allow adding new patients</source>
        <translation>新規患者の追加を許可</translation>
    </message>
    <message>
        <source>Allow saving of queries</source>
        <translation>検索条件の保存を許可</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>言語:</translation>
    </message>
    <message>
        <source>English</source>
        <translation>英語</translation>
    </message>
    <message>
        <source>Japanese</source>
        <translation>日本語</translation>
    </message>
    <message>
        <source>A new language shows at the next start.</source>
        <translation>新しい言語は次回の起動時に反映されます。</translation>
    </message>
    <message>
        <source>Storage Options</source>
        <translation>保存設定</translation>
    </message>
    <message>
        <source>Store text of PDF</source>
        <translation>PDFのテキストを保存</translation>
    </message>
    <message>
        <source>Disable Raster EMF</source>
        <translation>Raster EMFを無効化</translation>
    </message>
    <message>
        <source>Allow combine files</source>
        <translation>ファイルの結合を許可</translation>
    </message>
    <message>
        <source>Import source document</source>
        <translation>元文書をインポート</translation>
    </message>
    <message>
        <source>Query Options</source>
        <translation>検索設定</translation>
    </message>
    <message>
        <source>All CAPS Search</source>
        <translation>大文字で検索</translation>
    </message>
    <message>
        <source>Append * to queries</source>
        <translation>検索語の末尾に*を付加</translation>
    </message>
    <message>
        <source>Storage Type</source>
        <translation>保存形式</translation>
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
        <translation>解像度:</translation>
    </message>
    <message>
        <source> dpi</source>
        <translation> dpi</translation>
    </message>
    <message>
        <source>Matching</source>
        <translation>照合</translation>
    </message>
    <message>
        <source>Rules that find the patient in the printed document, tried in this order (the value is the expression&apos;s first group in parentheses):</source>
        <translation>印刷された文書から患者を見つけるルールです。上から順に試します(値は正規表現の最初の括弧グループです):</translation>
    </message>
    <message>
        <source>Matching rules</source>
        <translation>照合ルール</translation>
    </message>
    <message>
        <source>Search field</source>
        <translation>検索項目</translation>
    </message>
    <message>
        <source>Regular expression</source>
        <translation>正規表現</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>上へ</translation>
    </message>
    <message>
        <source>Down</source>
        <translation>下へ</translation>
    </message>
    <message>
        <source>Defaults</source>
        <translation>既定値</translation>
    </message>
    <message>
        <source>Try on this document</source>
        <translation>この文書で試す</translation>
    </message>
    <message>
        <source>What the rules find</source>
        <translation>ルールの検出結果</translation>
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
        <translation>キャンセル</translation>
    </message>
</context>
<context>
    <name>Job</name>
    <message>
        <source>The print file could not be converted to PDF.

Command: %1
Reason: %2</source>
        <translation>印刷ファイルをPDFに変換できませんでした。

コマンド: %1
理由: %2</translation>
    </message>
    <message>
        <source>the converter ended with status %1</source>
        <translation>変換プログラムがステータス %1 で終了しました</translation>
    </message>
    <message>
        <source>the converter wrote no PDF</source>
        <translation>変換プログラムがPDFを出力しませんでした</translation>
    </message>
    <message>
        <source>the converter&apos;s PDF cannot be opened</source>
        <translation>変換されたPDFを開けません</translation>
    </message>
    <message>
        <source>the converter&apos;s PDF has no page</source>
        <translation>変換されたPDFにページがありません</translation>
    </message>
    <message>
        <source>it could not be kept: %1</source>
        <translation>保管できませんでした: %1</translation>
    </message>
    <message>
        <source>it could not be kept: %1 cannot be opened (%2)</source>
        <translation>保管できませんでした: %1 を開けません (%2)</translation>
    </message>
    <message>
        <source>it could not be kept: %1 cannot be read</source>
        <translation>保管できませんでした: %1 を読み取れません</translation>
    </message>
    <message>
        <source>The printed document could not be read: %1.
Converter output (last lines):
%2
</source>
        <translation>印刷された文書を読み取れませんでした: %1。
変換プログラムの出力 (最後の行):
%2
</translation>
    </message>
    <message>
        <source>the program was asked to end (SIGTERM)</source>
        <translation>プログラムの終了が要求されました (SIGTERM)</translation>
    </message>
    <message>
        <source>the desktop session ended</source>
        <translation>デスクトップセッションが終了しました</translation>
    </message>
    <message>
        <source>The patient selection form is not available in this installation; the document was not stored.</source>
        <translation>このインストールには患者選択画面がありません。文書は保存されませんでした。</translation>
    </message>
    <message>
        <source>The printed document was not stored: %1 while the selection window was open.
</source>
        <translation>印刷された文書は保存されませんでした: 選択画面が開いている間に%1。
</translation>
    </message>
    <message>
        <source>Select printingmode</source>
        <translation>印刷モードの選択</translation>
    </message>
    <message>
        <source>Continue to select patient ?</source>
        <translation>患者の選択に進みますか？</translation>
    </message>
    <message>
        <source>The printed document could not be read (%1). It was kept in %2.</source>
        <translation>印刷された文書を読み取れませんでした (%1)。%2 に保管しました。</translation>
    </message>
    <message>
        <source>The printed document could not be read (%1); %2.</source>
        <translation>印刷された文書を読み取れませんでした (%1)。%2。</translation>
    </message>
</context>
<context>
    <name>Matching</name>
    <message>
        <source>Patient ID</source>
        <translation>患者ID</translation>
    </message>
    <message>
        <source>Accession number</source>
        <translation>受付番号</translation>
    </message>
    <message>
        <source>Requested procedure ID</source>
        <translation>依頼手技ID</translation>
    </message>
    <message>
        <source>Patient name</source>
        <translation>患者名</translation>
    </message>
    <message>
        <source>Birth date</source>
        <translation>生年月日</translation>
    </message>
    <message>
        <source>%1 %2 found on page %3</source>
        <translation>%3ページで%1 %2が見つかりました</translation>
    </message>
    <message>
        <source>&quot;%1&quot; on page %2</source>
        <translation>%2ページの「%1」</translation>
    </message>
    <message>
        <source>dd.MM.yyyy</source>
        <comment>date format of the notices</comment>
        <translation>yyyy/MM/dd</translation>
    </message>
    <message>
        <source>more than one patient id (%1)</source>
        <translation>複数の患者ID (%1)</translation>
    </message>
    <message>
        <source>more than one accession number (%1)</source>
        <translation>複数の受付番号 (%1)</translation>
    </message>
    <message>
        <source>more than one requested procedure id (%1)</source>
        <translation>複数の依頼手技ID (%1)</translation>
    </message>
    <message>
        <source>more than one patient name (%1)</source>
        <translation>複数の患者名 (%1)</translation>
    </message>
    <message>
        <source>more than one birth date (%1)</source>
        <translation>複数の生年月日 (%1)</translation>
    </message>
    <message>
        <source>a patient id that cannot be read (%1)</source>
        <translation>読み取れない患者ID (%1)</translation>
    </message>
    <message>
        <source>an accession number that cannot be read (%1)</source>
        <translation>読み取れない受付番号 (%1)</translation>
    </message>
    <message>
        <source>a requested procedure id that cannot be read (%1)</source>
        <translation>読み取れない依頼手技ID (%1)</translation>
    </message>
    <message>
        <source>a patient name that cannot be read (%1)</source>
        <translation>読み取れない患者名 (%1)</translation>
    </message>
    <message>
        <source>a birth date that cannot be read (%1)</source>
        <translation>読み取れない生年月日 (%1)</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1、および%2</translation>
    </message>
    <message>
        <source>the expression is empty</source>
        <translation>正規表現が空です</translation>
    </message>
    <message>
        <source>the expression does not compile: %1 (at character %2)</source>
        <translation>正規表現が無効です: %1 (%2文字目)</translation>
    </message>
    <message>
        <source>the expression has no capture group ( ) for the value</source>
        <translation>正規表現に値を取り出すキャプチャグループ ( ) がありません</translation>
    </message>
    <message>
        <source>the matching rules cannot be read: %1</source>
        <translation>照合ルールを読み取れません: %1</translation>
    </message>
    <message>
        <source>no field it feeds</source>
        <translation>対象の検索項目がありません</translation>
    </message>
    <message>
        <source>The document names %1: no patient was preselected.</source>
        <translation>文書には%1が記載されています。患者は事前選択されませんでした。</translation>
    </message>
    <message>
        <source>%1 entries match %2: pick the patient.</source>
        <translation>%2。検索結果は%1件です。患者を選択してください。</translation>
    </message>
    <message>
        <source>%1, but the entry found is %2 (patient ID %3): no patient was preselected.</source>
        <translation>%1。ただし、検索結果は%2 (患者ID %3) です。患者は事前選択されませんでした。</translation>
    </message>
    <message>
        <source>1 entry matches %1: check it and pick the patient.</source>
        <translation>%1。検索結果は1件です。確認して患者を選択してください。</translation>
    </message>
    <message>
        <source>%1, but the entry found is %2: no patient was preselected.</source>
        <translation>%1。ただし、検索結果は%2です。患者は事前選択されませんでした。</translation>
    </message>
    <message>
        <source>%1, but %2 was born %3: no patient was preselected.</source>
        <translation>%1。ただし、%2の生年月日は%3です。患者は事前選択されませんでした。</translation>
    </message>
    <message>
        <source>%1.</source>
        <translation>%1。</translation>
    </message>
    <message>
        <source>This document names %1 patients (%2). Store the page under %3?</source>
        <translation>この文書には%1人の患者 (%2) が記載されています。このページを%3で保存しますか？</translation>
    </message>
    <message>
        <source>This document names %1 patients (%2). Store all %3 pages under %4?</source>
        <translation>この文書には%1人の患者 (%2) が記載されています。全%3ページを%4で保存しますか？</translation>
    </message>
    <message>
        <source>The document names %1. Store the page under %2?</source>
        <translation>文書には%1が記載されています。このページを%2で保存しますか？</translation>
    </message>
    <message>
        <source>The document names %1. Store all %2 pages under %3?</source>
        <translation>文書には%1が記載されています。全%2ページを%3で保存しますか？</translation>
    </message>
    <message>
        <source>(no name)</source>
        <translation>(氏名なし)</translation>
    </message>
</context>
<context>
    <name>Report</name>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>PACS unavailable.
<byte value="xd"/>Press Ok to start spooling.
<byte value="xd"/></source>
        <translation>PACSに接続できません。
<byte value="xd"/>OKを押すとスプールを開始します。
<byte value="xd"/></translation>
    </message>
    <message>
        <source>While sending the document to the destination:</source>
        <translation>送信先への文書の送信中:</translation>
    </message>
    <message>
        <source>Hostname: %1</source>
        <translation>ホスト名: %1</translation>
    </message>
    <message>
        <source>Port: %1</source>
        <translation>ポート: %1</translation>
    </message>
    <message>
        <source>AET: %1</source>
        <translation>AET: %1</translation>
    </message>
    <message>
        <source>The following error occurred:</source>
        <translation>次のエラーが発生しました:</translation>
    </message>
    <message>
        <source>1 object of the document stored.</source>
        <translation>文書のオブジェクト1件を保存しました。</translation>
    </message>
    <message>
        <source>%1 objects of the document stored.</source>
        <translation>文書のオブジェクト%1件を保存しました。</translation>
    </message>
    <message>
        <source>1 object %1</source>
        <translation>オブジェクト1件: %1</translation>
    </message>
    <message>
        <source>%1 objects %2</source>
        <translation>オブジェクト%1件: %2</translation>
    </message>
    <message>
        <source>1 object spooled in %1; the spooler sends it when the destination answers.</source>
        <translation>オブジェクト1件を%1にスプールしました。送信先が応答するとスプーラーが送信します。</translation>
    </message>
    <message>
        <source>%1 objects spooled in %2; the spooler sends them when the destination answers.</source>
        <translation>オブジェクト%1件を%2にスプールしました。送信先が応答するとスプーラーが送信します。</translation>
    </message>
    <message>
        <source>1 object spooled in %1; no spooler can send it: %2</source>
        <translation>オブジェクト1件を%1にスプールしましたが、スプーラーが送信できません: %2</translation>
    </message>
    <message>
        <source>%1 objects spooled in %2; no spooler can send them: %3</source>
        <translation>オブジェクト%1件を%2にスプールしましたが、スプーラーが送信できません: %3</translation>
    </message>
    <message>
        <source>1 object not stored, kept in %1 with the reason.</source>
        <translation>オブジェクト1件は保存されず、理由とともに%1に保管しました。</translation>
    </message>
    <message>
        <source>%1 objects not stored, kept in %2 with the reason.</source>
        <translation>オブジェクト%1件は保存されず、理由とともに%2に保管しました。</translation>
    </message>
    <message>
        <source>The spool folder could not take the document: %1</source>
        <translation>スプールフォルダーに文書を保存できませんでした: %1</translation>
    </message>
    <message>
        <source>1 object not stored.</source>
        <translation>オブジェクト1件は保存されていません。</translation>
    </message>
    <message>
        <source>%1 objects not stored.</source>
        <translation>オブジェクト%1件は保存されていません。</translation>
    </message>
    <message>
        <source>The document could not be kept as DICOM objects: %1</source>
        <translation>文書をDICOMオブジェクトとして保管できませんでした: %1</translation>
    </message>
    <message>
        <source>The document could not be kept.</source>
        <translation>文書を保管できませんでした。</translation>
    </message>
    <message>
        <source>The document is kept whole as %1.</source>
        <translation>文書全体を%1として保管しました。</translation>
    </message>
    <message>
        <source>The document might not have been stored or only partially!</source>
        <translation>文書が保存されていないか、一部しか保存されていない可能性があります!</translation>
    </message>
    <message>
        <source>The document is safe: it waits in the spool and is sent when the archive answers.</source>
        <translation>文書は安全です: スプールで待機し、アーカイブが応答すると送信されます。</translation>
    </message>
    <message>
        <source>The document is safe: %1 pages wait in the spool and are sent when the archive answers.</source>
        <translation>文書は安全です: %1ページがスプールで待機し、アーカイブが応答すると送信されます。</translation>
    </message>
    <message>
        <source>Error storing spool file :%1</source>
        <translation>スプールファイルの保存エラー: %1</translation>
    </message>
</context>
<context>
    <name>Search</name>
    <message>
        <source>out of resources</source>
        <translation>リソース不足</translation>
    </message>
    <message>
        <source>identifier does not match SOP class</source>
        <translation>識別子がSOPクラスと不一致</translation>
    </message>
    <message>
        <source>unable to process</source>
        <translation>処理不可</translation>
    </message>
    <message>
        <source>SOP class not supported</source>
        <translation>SOPクラス未対応</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>still pending</source>
        <translation>保留中</translation>
    </message>
    <message>
        <source>failure</source>
        <translation>失敗</translation>
    </message>
    <message>
        <source>The query failed: %1</source>
        <translation>検索に失敗しました: %1</translation>
    </message>
    <message>
        <source>The query failed.</source>
        <translation>検索に失敗しました。</translation>
    </message>
    <message>
        <source>Failed to initialize the network</source>
        <translation>ネットワークを初期化できませんでした</translation>
    </message>
    <message>
        <source>TLS with the worklist at %1:%2 failed: %3</source>
        <translation>%1:%2のワークリストとのTLS接続に失敗しました: %3</translation>
    </message>
    <message>
        <source>TLS with the archive at %1:%2 failed: %3</source>
        <translation>%1:%2のアーカイブとのTLS接続に失敗しました: %3</translation>
    </message>
    <message>
        <source>Failed to create association parameters</source>
        <translation>アソシエーションパラメーターを作成できませんでした</translation>
    </message>
    <message>
        <source>Failed to set the AP titles</source>
        <translation>APタイトルを設定できませんでした</translation>
    </message>
    <message>
        <source>Failed to set the transport layer type</source>
        <translation>トランスポート層の種類を設定できませんでした</translation>
    </message>
    <message>
        <source>Failed to set the presentation addresses</source>
        <translation>プレゼンテーションアドレスを設定できませんでした</translation>
    </message>
    <message>
        <source>Failed to add presentation context</source>
        <translation>プレゼンテーションコンテキストを追加できませんでした</translation>
    </message>
    <message>
        <source>No presentation context</source>
        <translation>プレゼンテーションコンテキストがありません</translation>
    </message>
    <message>
        <source>The search found more matches than shown; refine the search (the list stops at %1).</source>
        <translation>表示されている以上の該当があります。検索条件を絞り込んでください (一覧は%1件までです)。</translation>
    </message>
    <message>
        <source>The search failed: the worklist broke off the connection before the search ended.</source>
        <translation>検索に失敗しました: 検索の完了前にワークリストが接続を切断しました。</translation>
    </message>
    <message>
        <source>The search failed: the archive broke off the connection before the search ended.</source>
        <translation>検索に失敗しました: 検索の完了前にアーカイブが接続を切断しました。</translation>
    </message>
    <message>
        <source>The search failed: the worklist sent no answer within %1 s (the time-out).</source>
        <translation>検索に失敗しました: ワークリストから%1秒以内に応答がありませんでした (タイムアウト)。</translation>
    </message>
    <message>
        <source>The search failed: the archive sent no answer within %1 s (the time-out).</source>
        <translation>検索に失敗しました: アーカイブから%1秒以内に応答がありませんでした (タイムアウト)。</translation>
    </message>
    <message>
        <source>The search failed: an answer of the worklist could not be read (%1).</source>
        <translation>検索に失敗しました: ワークリストの応答を読み取れませんでした (%1)。</translation>
    </message>
    <message>
        <source>The search failed: an answer of the archive could not be read (%1).</source>
        <translation>検索に失敗しました: アーカイブの応答を読み取れませんでした (%1)。</translation>
    </message>
    <message>
        <source>The search failed: the worklist ended it with status 0x%1 (%2).</source>
        <translation>検索に失敗しました: ワークリストがステータス0x%1 (%2) で検索を終了しました。</translation>
    </message>
    <message>
        <source>The search failed: the archive ended it with status 0x%1 (%2).</source>
        <translation>検索に失敗しました: アーカイブがステータス0x%1 (%2) で検索を終了しました。</translation>
    </message>
    <message>
        <source>The search failed: the worklist ended it with status 0x%1 (%2): %3.</source>
        <translation>検索に失敗しました: ワークリストがステータス0x%1 (%2) で検索を終了しました: %3。</translation>
    </message>
    <message>
        <source>The search failed: the archive ended it with status 0x%1 (%2): %3.</source>
        <translation>検索に失敗しました: アーカイブがステータス0x%1 (%2) で検索を終了しました: %3。</translation>
    </message>
    <message>
        <source>The worklist at %1:%2 refused the connection: nothing listens on that port.</source>
        <translation>%1:%2のワークリストが接続を拒否しました: このポートで待ち受けているサービスがありません。</translation>
    </message>
    <message>
        <source>The archive at %1:%2 refused the connection: nothing listens on that port.</source>
        <translation>%1:%2のアーカイブが接続を拒否しました: このポートで待ち受けているサービスがありません。</translation>
    </message>
    <message>
        <source>The worklist at %1:%2 did not answer within %3 s.</source>
        <translation>%1:%2のワークリストから%3秒以内に応答がありませんでした。</translation>
    </message>
    <message>
        <source>The archive at %1:%2 did not answer within %3 s.</source>
        <translation>%1:%2のアーカイブから%3秒以内に応答がありませんでした。</translation>
    </message>
    <message>
        <source>The worklist at %1:%2 does not know this station&apos;s AE title %3.</source>
        <translation>%1:%2のワークリストは、このステーションのAEタイトル %3 を認識していません。</translation>
    </message>
    <message>
        <source>The archive at %1:%2 does not know this station&apos;s AE title %3.</source>
        <translation>%1:%2のアーカイブは、このステーションのAEタイトル %3 を認識していません。</translation>
    </message>
    <message>
        <source>The worklist at %1:%2 does not answer to the AE title %3: check the AE title in the options.</source>
        <translation>%1:%2のワークリストはAEタイトル %3 に応答しません: 設定でAEタイトルを確認してください。</translation>
    </message>
    <message>
        <source>The archive at %1:%2 does not answer to the AE title %3: check the AE title in the options.</source>
        <translation>%1:%2のアーカイブはAEタイトル %3 に応答しません: 設定でAEタイトルを確認してください。</translation>
    </message>
    <message>
        <source>The worklist&apos;s host name %1 is not known on this network.</source>
        <translation>ワークリストのホスト名 %1 はこのネットワークで見つかりません。</translation>
    </message>
    <message>
        <source>The archive&apos;s host name %1 is not known on this network.</source>
        <translation>アーカイブのホスト名 %1 はこのネットワークで見つかりません。</translation>
    </message>
    <message>
        <source>The worklist at %1:%2 cannot be reached from this computer.</source>
        <translation>このコンピューターから%1:%2のワークリストに到達できません。</translation>
    </message>
    <message>
        <source>The archive at %1:%2 cannot be reached from this computer.</source>
        <translation>このコンピューターから%1:%2のアーカイブに到達できません。</translation>
    </message>
    <message>
        <source>The worklist at %1:%2 refused the search (%3).</source>
        <translation>%1:%2のワークリストが検索を拒否しました (%3)。</translation>
    </message>
    <message>
        <source>The archive at %1:%2 refused the search (%3).</source>
        <translation>%1:%2のアーカイブが検索を拒否しました (%3)。</translation>
    </message>
    <message>
        <source>The worklist at %1:%2 could not be reached (%3).</source>
        <translation>%1:%2のワークリストに接続できませんでした (%3)。</translation>
    </message>
    <message>
        <source>The archive at %1:%2 could not be reached (%3).</source>
        <translation>%1:%2のアーカイブに接続できませんでした (%3)。</translation>
    </message>
    <message>
        <source>Incomplete list: %1</source>
        <translation>不完全な一覧: %1</translation>
    </message>
    <message>
        <source>&gt;Unknown&lt;</source>
        <translation>&gt;不明&lt;</translation>
    </message>
</context>
<context>
    <name>SelectPatient</name>
    <message>
        <source>Select Patient and Study</source>
        <translation>患者と検査の選択</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>検索</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>氏名:</translation>
    </message>
    <message>
        <source>Patientid:</source>
        <translation>患者ID:</translation>
    </message>
    <message>
        <source>Birthdate:</source>
        <translation>生年月日:</translation>
    </message>
    <message>
        <source>Sex:</source>
        <translation>性別:</translation>
    </message>
    <message>
        <source>Male</source>
        <translation>男性</translation>
    </message>
    <message>
        <source>Female</source>
        <translation>女性</translation>
    </message>
    <message>
        <source>Other</source>
        <translation>その他</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>不明</translation>
    </message>
    <message>
        <source>Accession Nr.:</source>
        <translation>受付番号:</translation>
    </message>
    <message>
        <source>Studydate:</source>
        <translation>検査日:</translation>
    </message>
    <message>
        <source>Req. Proc. Id:</source>
        <translation>依頼手技ID:</translation>
    </message>
    <message>
        <source>Sched. Stat. AET:</source>
        <translation>予定ステーションAET:</translation>
    </message>
    <message>
        <source>Startdate:</source>
        <translation>開始日:</translation>
    </message>
    <message>
        <source>Modality:</source>
        <translation>モダリティ:</translation>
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
        <translation>検索結果</translation>
    </message>
    <message>
        <source>Patientname</source>
        <translation>患者名</translation>
    </message>
    <message>
        <source>Patientid :</source>
        <translation>患者ID:</translation>
    </message>
    <message>
        <source>Birthdate :</source>
        <translation>生年月日:</translation>
    </message>
    <message>
        <source>Sex :</source>
        <translation>性別:</translation>
    </message>
    <message>
        <source>Studies</source>
        <translation>検査</translation>
    </message>
    <message>
        <source>Study ID</source>
        <translation>検査ID</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>説明</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>日付</translation>
    </message>
    <message>
        <source>Accession number</source>
        <translation>受付番号</translation>
    </message>
    <message>
        <source>Study ID:</source>
        <translation>検査ID:</translation>
    </message>
    <message>
        <source>Study Description:</source>
        <translation>検査の説明:</translation>
    </message>
    <message>
        <source>Series number:</source>
        <translation>シリーズ番号:</translation>
    </message>
    <message>
        <source>Series Description:</source>
        <translation>シリーズの説明:</translation>
    </message>
    <message>
        <source>Ref.Physician:</source>
        <translation>依頼医:</translation>
    </message>
    <message>
        <source>Referring Physician</source>
        <translation>依頼医</translation>
    </message>
    <message>
        <source>Operator name:</source>
        <translation>操作者名:</translation>
    </message>
    <message>
        <source>&amp;Search</source>
        <translation>検索(&amp;S)</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>クリア</translation>
    </message>
    <message>
        <source>No matching results found</source>
        <translation>一致する結果はありません</translation>
    </message>
    <message>
        <source>Query Source :</source>
        <translation>検索元:</translation>
    </message>
    <message>
        <source>Load, save or delete queries</source>
        <translation>検索条件の読み込み・保存・削除</translation>
    </message>
    <message>
        <source>Query name</source>
        <translation>検索条件名</translation>
    </message>
    <message>
        <source>-- empty slot 1 --</source>
        <translation>-- 空きスロット 1 --</translation>
    </message>
    <message>
        <source>-- empty slot 2 --</source>
        <translation>-- 空きスロット 2 --</translation>
    </message>
    <message>
        <source>-- empty slot 3 --</source>
        <translation>-- 空きスロット 3 --</translation>
    </message>
    <message>
        <source>-- empty slot 4 --</source>
        <translation>-- 空きスロット 4 --</translation>
    </message>
    <message>
        <source>-- empty slot 5 --</source>
        <translation>-- 空きスロット 5 --</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Destination :</source>
        <translation>送信先:</translation>
    </message>
    <message>
        <source>Don&apos;t print</source>
        <translation>印刷しない</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>続行</translation>
    </message>
    <message>
        <source>Pages : 0</source>
        <translation>ページ数: 0</translation>
    </message>
    <message>
        <source>Import File</source>
        <translation>ファイルをインポート</translation>
    </message>
    <message>
        <source>Add Patient</source>
        <translation>患者を追加</translation>
    </message>
    <message>
        <source>Patient parameters</source>
        <translation>患者情報</translation>
    </message>
    <message>
        <source>Study parameters</source>
        <translation>検査情報</translation>
    </message>
    <message>
        <source>Series parameters</source>
        <translation>シリーズ情報</translation>
    </message>
    <message>
        <source>1</source>
        <translation>1</translation>
    </message>
    <message>
        <source>Print Preview</source>
        <translation>印刷プレビュー</translation>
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
        <translation>オプション(&amp;O)</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>ヘルプ(&amp;H)</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>設定(&amp;S)</translation>
    </message>
    <message>
        <source>Save column layout</source>
        <translation>列の配置を保存</translation>
    </message>
    <message>
        <source>&amp;About</source>
        <translation>バージョン情報(&amp;A)</translation>
    </message>
</context>
<context>
    <name>SendPageError</name>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>The document might not be stored or only partially.</source>
        <translation>文書が保存されていないか、一部しか保存されていない可能性があります。</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>Sending</name>
    <message>
        <source>Number of accepted associations is 0: the destination does not accept %1</source>
        <translation>受け入れられたアソシエーションがありません: 送信先は %1 を受け付けません</translation>
    </message>
    <message>
        <source>The destination accepts %1 in none of the transfer syntaxes offered: %2</source>
        <translation>送信先は、提示したどの転送構文でも %1 を受け付けません: %2</translation>
    </message>
    <message>
        <source>TLS with %1 at %2:%3 failed: %4</source>
        <translation>%2:%3 の %1 とのTLSに失敗しました: %4</translation>
    </message>
    <message>
        <source>This computer&apos;s host name is unknown</source>
        <translation>このコンピューターのホスト名が不明です</translation>
    </message>
    <message>
        <source>The port &quot;%1&quot; is not a port number</source>
        <translation>ポート「%1」はポート番号ではありません</translation>
    </message>
    <message>
        <source>The destination accepts no echo (Verification) from us</source>
        <translation>送信先はこちらからのエコー (Verification) を受け付けません</translation>
    </message>
    <message>
        <source>no usable host &quot;%1&quot;</source>
        <translation>ホスト「%1」は使用できません</translation>
    </message>
    <message>
        <source>the port &quot;%1&quot; is not a port number</source>
        <translation>ポート「%1」はポート番号ではありません</translation>
    </message>
    <message>
        <source>the called AE title &quot;%1&quot; cannot be used</source>
        <translation>接続先AEタイトル「%1」は使用できません</translation>
    </message>
    <message>
        <source>the calling AE title &quot;%1&quot; cannot be used</source>
        <translation>呼出側AEタイトル「%1」は使用できません</translation>
    </message>
    <message>
        <source>the time-out &quot;%1&quot; is not a whole number of seconds</source>
        <translation>タイムアウト「%1」は秒数の整数ではありません</translation>
    </message>
    <message>
        <source>The destination cannot be used: %1</source>
        <translation>送信先を使用できません: %1</translation>
    </message>
    <message>
        <source>The object has no SOP class</source>
        <translation>オブジェクトにSOPクラスがありません</translation>
    </message>
    <message>
        <source>The object cannot be decompressed for the destination: %1</source>
        <translation>送信先向けにオブジェクトを展開できません: %1</translation>
    </message>
    <message>
        <source>No presentation context for %1</source>
        <translation>%1 のプレゼンテーションコンテキストがありません</translation>
    </message>
    <message>
        <source>The archive cannot take the object now (status %1)</source>
        <translation>アーカイブは現在オブジェクトを受け付けられません (ステータス %1)</translation>
    </message>
    <message>
        <source>The archive refused the object with status %1</source>
        <translation>アーカイブはステータス %1 でオブジェクトを拒否しました</translation>
    </message>
    <message>
        <source>stored</source>
        <translation>保存済み</translation>
    </message>
    <message>
        <source>stored with warning %1</source>
        <translation>警告 %1 付きで保存済み</translation>
    </message>
</context>
<context>
    <name>Spool</name>
    <message>
        <source>%1 at %2:%3</source>
        <translation>%2:%3の%1</translation>
    </message>
    <message>
        <source>d MMM HH:mm</source>
        <comment>date and time of this year</comment>
        <translation>M月d日 HH:mm</translation>
    </message>
    <message>
        <source>d MMM yyyy HH:mm</source>
        <comment>date and time of another year</comment>
        <translation>yyyy年M月d日 HH:mm</translation>
    </message>
    <message>
        <source>1 document waits for an unknown destination since %1</source>
        <translation>文書1件が%1から不明な送信先への送信を待っています</translation>
    </message>
    <message>
        <source>%1 documents wait for an unknown destination since %2</source>
        <translation>文書%1件が%2から不明な送信先への送信を待っています</translation>
    </message>
    <message>
        <source>1 document waits for %1 since %2</source>
        <translation>文書1件が%2から%1への送信を待っています</translation>
    </message>
    <message>
        <source>%1 documents wait for %2 since %3</source>
        <translation>文書%1件が%3から%2への送信を待っています</translation>
    </message>
    <message>
        <source>%1 for an unknown destination since %2</source>
        <translation>不明な送信先宛て%1件 (%2から)</translation>
    </message>
    <message>
        <source>%1 for %2 since %3</source>
        <translation>%2宛て%1件 (%3から)</translation>
    </message>
    <message>
        <source>1 document could not be stored</source>
        <translation>文書1件を保存できませんでした</translation>
    </message>
    <message>
        <source>%1 documents could not be stored</source>
        <translation>文書%1件を保存できませんでした</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1、%2</translation>
    </message>
    <message>
        <source>%1 documents wait: %2</source>
        <translation>文書%1件が送信を待っています: %2</translation>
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
        <translation>文書を保存中</translation>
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
        <translation>DICOM TLSを使用 (平文では通信しない)</translation>
    </message>
    <message>
        <source>Security profile</source>
        <translation>セキュリティプロファイル</translation>
    </message>
    <message>
        <source>Trusted certificates (file)</source>
        <translation>信頼する証明書 (ファイル)</translation>
    </message>
    <message>
        <source>the system&apos;s</source>
        <translation>システムの既定</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Choose the trusted certificates file</source>
        <translation>信頼する証明書のファイルを選択</translation>
    </message>
    <message>
        <source>Trusted certificates (folder)</source>
        <translation>信頼する証明書 (フォルダー)</translation>
    </message>
    <message>
        <source>Choose the trusted certificates folder</source>
        <translation>信頼する証明書のフォルダーを選択</translation>
    </message>
    <message>
        <source>Refuse a peer whose certificate is not trusted</source>
        <translation>証明書が信頼されていない相手を拒否</translation>
    </message>
    <message>
        <source>Refuse a certificate not made out to the host</source>
        <translation>ホスト宛てに発行されていない証明書を拒否</translation>
    </message>
    <message>
        <source>Client certificate</source>
        <translation>クライアント証明書</translation>
    </message>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>Choose the client certificate</source>
        <translation>クライアント証明書を選択</translation>
    </message>
    <message>
        <source>Key of the certificate</source>
        <translation>証明書の鍵</translation>
    </message>
    <message>
        <source>readable by its owner only</source>
        <translation>所有者のみ読み取り可能</translation>
    </message>
    <message>
        <source>Choose the key file</source>
        <translation>鍵ファイルを選択</translation>
    </message>
    <message>
        <source>Key password file</source>
        <translation>鍵のパスワードファイル</translation>
    </message>
    <message>
        <source>none (a key without password)</source>
        <translation>なし (パスワードなしの鍵)</translation>
    </message>
    <message>
        <source>Choose the key password file</source>
        <translation>鍵のパスワードファイルを選択</translation>
    </message>
    <message>
        <source>Verify</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>Verify the destination over TLS</source>
        <translation>TLSで送信先を確認</translation>
    </message>
</context>
<context>
    <name>qh::TOrvanePatientSelectorListView</name>
    <message>
        <source>Name</source>
        <translation>氏名</translation>
    </message>
    <message>
        <source>Patient ID</source>
        <translation>患者ID</translation>
    </message>
    <message>
        <source>Accession #</source>
        <translation>受付番号</translation>
    </message>
    <message>
        <source>Req. Proc. ID</source>
        <translation>依頼手技ID</translation>
    </message>
    <message>
        <source>SPS Description</source>
        <translation>予定ステップの説明</translation>
    </message>
    <message>
        <source>SPS Start Date</source>
        <translation>開始日</translation>
    </message>
    <message>
        <source>BirthDate</source>
        <translation>生年月日</translation>
    </message>
    <message>
        <source>Sex</source>
        <translation>性別</translation>
    </message>
</context>
<context>
    <name>qh::forms::TAboutBox</name>
    <message>
        <source>Version %1</source>
        <translation>バージョン %1</translation>
    </message>
    <message>
        <source>Comments and questions are welcome: the README of Quillharbor says where to send them.</source>
        <translation>ご意見やご質問をお寄せください。送付先はQuillharborのREADMEに記載されています。</translation>
    </message>
</context>
<context>
    <name>qh::forms::TDicomOptions</name>
    <message>
        <source>Search field of rule %1</source>
        <translation>ルール %1 の検索項目</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>説明</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>ホスト</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>ポート</translation>
    </message>
    <message>
        <source>Aet</source>
        <translation>AET</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>種類</translation>
    </message>
    <message>
        <source>row %1</source>
        <translation>%1行目</translation>
    </message>
    <message>
        <source>Verify: every destination answers.</source>
        <translation>確認: すべての送信先が応答しました。</translation>
    </message>
    <message>
        <source>Verify: no answer from %1.</source>
        <translation>確認: %1から応答がありません。</translation>
    </message>
    <message>
        <source>answers over TLS; certificate %1</source>
        <translation>TLSで応答; 証明書 %1</translation>
    </message>
    <message>
        <source>not shown</source>
        <translation>表示なし</translation>
    </message>
    <message>
        <source>answers (without TLS)</source>
        <translation>応答 (TLSなし)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
    <message>
        <source>Duplicate descriptions found at Row %1 and Row %2 in the Destinations list on the DICOM options tab, please correct</source>
        <translation>「Dicom設定」タブの送信先一覧の%1行目と%2行目で説明が重複しています。修正してください</translation>
    </message>
    <message>
        <source>There is no printed document to try the rules on.</source>
        <translation>ルールを試すための印刷された文書がありません。</translation>
    </message>
    <message>
        <source>The printed document cannot be read: %1</source>
        <translation>印刷された文書を読み取れません: %1</translation>
    </message>
    <message>
        <source>no value at %1</source>
        <translation>%1に値なし</translation>
    </message>
    <message>
        <source>Rule %1 (%2): %3</source>
        <translation>ルール %1 (%2): %3</translation>
    </message>
    <message>
        <source>nothing found</source>
        <translation>該当なし</translation>
    </message>
    <message>
        <source>The document names %1: no patient would be preselected.</source>
        <translation>文書には%1が記載されています。患者は事前選択されません。</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Unable to store changes!</source>
        <translation>変更を保存できません。</translation>
    </message>
    <message>
        <source>Left out of the settings file:</source>
        <translation>設定ファイルから除外された項目:</translation>
    </message>
    <message>
        <source>Do you want to continue ?</source>
        <translation>続行しますか？</translation>
    </message>
    <message>
        <source>Matching rule %1: %2</source>
        <translation>照合ルール %1: %2</translation>
    </message>
    <message>
        <source>No storage destinations are specified.</source>
        <translation>保存用の送信先が指定されていません。</translation>
    </message>
    <message>
        <source>No query sources are specified.</source>
        <translation>検索元が指定されていません。</translation>
    </message>
</context>
<context>
    <name>qh::forms::TSelectPatient</name>
    <message>
        <source>Please select a destination</source>
        <translation>送信先を選択してください</translation>
    </message>
    <message>
        <source>No storage destination is configured, so the document cannot be stored: Options &gt; Settings</source>
        <translation>保存用の送信先が設定されていないため、文書を保存できません: オプション &gt; 設定</translation>
    </message>
    <message>
        <source>Please search for the patient and select it</source>
        <translation>患者を検索して選択してください</translation>
    </message>
    <message>
        <source>Storing the document stopped (%1); the printed document was kept at %2</source>
        <translation>文書の保存が中断されました (%1)。印刷された文書は%2に保持されています</translation>
    </message>
    <message>
        <source>Save debug information</source>
        <translation>デバッグ情報を保存</translation>
    </message>
    <message>
        <source>The query source &quot;%1&quot; is not configured: Options &gt; Settings</source>
        <translation>検索元「%1」が設定されていません: オプション &gt; 設定</translation>
    </message>
    <message>
        <source>The query source &quot;%1&quot; has no valid port (&quot;%2&quot;): Options &gt; Settings</source>
        <translation>検索元「%1」に有効なポートがありません (「%2」): オプション &gt; 設定</translation>
    </message>
    <message>
        <source>No query source is configured: Options &gt; Settings</source>
        <translation>検索元が設定されていません: オプション &gt; 設定</translation>
    </message>
    <message>
        <source>The printed document could not be read, so it cannot be stored.</source>
        <translation>印刷された文書を読み取れなかったため、保存できません。</translation>
    </message>
    <message>
        <source>Pages : %1</source>
        <translation>ページ数: %1</translation>
    </message>
    <message>
        <source>Printing cancelled</source>
        <translation>印刷をキャンセルしました</translation>
    </message>
    <message>
        <source>Please enter the patient&apos;s name and ID</source>
        <translation>患者名と患者IDを入力してください</translation>
    </message>
    <message>
        <source>Discard this document?</source>
        <translation>この文書を破棄しますか？</translation>
    </message>
    <message>
        <source>This file cannot be imported: %1. Nothing was imported.</source>
        <translation>このファイルはインポートできません: %1。何もインポートされていません。</translation>
    </message>
    <message>
        <source>The patient %1 has no name. Store the document under this patient?</source>
        <translation>患者 %1 には氏名がありません。この患者で文書を保存しますか？</translation>
    </message>
    <message>
        <source>Searching…</source>
        <translation>検索中…</translation>
    </message>
    <message>
        <source>Searching %1…</source>
        <translation>%1を検索中…</translation>
    </message>
    <message>
        <source>No matching results found</source>
        <translation>該当する結果はありません</translation>
    </message>
    <message>
        <source>%1: &lt;a href=&quot;open&quot;&gt;see %2&lt;/a&gt; &amp;nbsp; &lt;a href=&quot;dismiss&quot;&gt;Dismiss&lt;/a&gt;</source>
        <translation>%1: &lt;a href=&quot;open&quot;&gt;%2を参照&lt;/a&gt; &amp;nbsp; &lt;a href=&quot;dismiss&quot;&gt;非表示&lt;/a&gt;</translation>
    </message>
    <message>
        <source>The debug archive was not written: %1</source>
        <translation>デバッグアーカイブを書き込めませんでした: %1</translation>
    </message>
    <message>
        <source>Select a correct slot</source>
        <translation>正しいスロットを選択してください</translation>
    </message>
    <message>
        <source>The saved query was not saved: other users could read %1</source>
        <translation>検索条件は保存されませんでした: 他のユーザーが %1 を読み取れます</translation>
    </message>
    <message>
        <source>-- empty slot %1 --</source>
        <translation>-- 空きスロット %1 --</translation>
    </message>
</context>
<context>
    <name>qh::forms::TStoreProgress</name>
    <message>
        <source>Preparing page %1 of %2</source>
        <translation>%1/%2ページを準備中</translation>
    </message>
    <message>
        <source>Storing page %1 of %2 to %3</source>
        <translation>%1/%2ページを%3に保存中</translation>
    </message>
    <message>
        <source>Storing the document to %1</source>
        <translation>文書を%1に保存中</translation>
    </message>
</context>
<context>
    <name>qh::forms::TTlsSettings</name>
    <message>
        <source>BCP 195 non-downgrading (TLS 1.2 or newer)</source>
        <translation>BCP 195 ダウングレードなし (TLS 1.2以降)</translation>
    </message>
    <message>
        <source>BCP 195 (may fall back to TLS 1.0 or 1.1)</source>
        <translation>BCP 195 (TLS 1.0または1.1にフォールバックする場合あり)</translation>
    </message>
    <message>
        <source>BCP 195 extended (TLS 1.2 or newer, strongest ciphers)</source>
        <translation>BCP 195 拡張 (TLS 1.2以降、最も強力な暗号)</translation>
    </message>
    <message>
        <source>TLS of %1</source>
        <translation>%1のTLS</translation>
    </message>
    <message>
        <source>Trusted certificates</source>
        <translation>信頼する証明書</translation>
    </message>
</context>
</TS>
