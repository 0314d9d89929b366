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
