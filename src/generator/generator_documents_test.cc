// What each sub-action writes, in both file forms.
#include <gtest/gtest.h>

#include "document/codec.h"
#include "generator/generator_test_support.h"

namespace quillfen {
namespace {

using testing::GeneratorFixture;

struct DocumentCase {
  const char* name;
  std::vector<std::string> args;
  const char* input;
  const char* json;
  const char* xml;
};

const DocumentCase kCases[] = {
    {"create_table",
     {"add", "create_table", "users", "id:int", "name:varchar(100)"},
     "",
     R"doc({
   "id": "20150217103000",
   "up": {
     "createTable": [
       {
         "tableName": "users",
         "columns": [
           {
             "fieldname": "id",
             "datatype": "int"
           },
           {
             "fieldname": "name",
             "datatype": "varchar(100)"
           }
         ]
       }
     ]
   },
   "down": {
     "dropTable": [
       {
         "tableName": "users"
       }
     ]
   }
 })doc",
     R"doc( <Migration>
   <id>20150217103000</id>
   <up>
     <createTable>
       <tableName>users</tableName>
       <columns>
         <fieldname>id</fieldname>
         <datatype>int</datatype>
       </columns>
       <columns>
         <fieldname>name</fieldname>
         <datatype>varchar(100)</datatype>
       </columns>
     </createTable>
   </up>
   <down>
     <dropTable>
       <tableName>users</tableName>
     </dropTable>
   </down>
 </Migration>)doc"},

    {"drop_table without columns",
     {"add", "dt", "users"},
     "",
     R"doc({
   "id": "20150217103000",
   "up": {
     "dropTable": [
       {
         "tableName": "users"
       }
     ]
   },
   "down": {
     "createTable": [
       {
         "tableName": "users"
       }
     ]
   }
 })doc",
     R"doc( <Migration>
   <id>20150217103000</id>
   <up>
     <dropTable>
       <tableName>users</tableName>
     </dropTable>
   </up>
   <down>
     <createTable>
       <tableName>users</tableName>
     </createTable>
   </down>
 </Migration>)doc"},

    {"add_column",
     {"add", "ac", "users", "age:int", "nick:varchar(30)"},
     "",
     R"doc({
   "id": "20150217103000",
   "up": {
     "addColumn": [
       {
         "tableName": "users",
         "columns": [
           {
             "fieldname": "age",
             "datatype": "int"
           },
           {
             "fieldname": "nick",
             "datatype": "varchar(30)"
           }
         ]
       }
     ]
   },
   "down": {
     "dropColumn": [
       {
         "tableName": "users",
         "columns": [
           {
             "fieldname": "age",
             "datatype": "int"
           },
           {
             "fieldname": "nick",
             "datatype": "varchar"
           }
         ]
       }
     ]
   }
 })doc",
     R"doc( <Migration>
   <id>20150217103000</id>
   <up>
     <addColumn>
       <tableName>users</tableName>
       <columns>
         <fieldname>age</fieldname>
         <datatype>int</datatype>
       </columns>
       <columns>
         <fieldname>nick</fieldname>
         <datatype>varchar(30)</datatype>
       </columns>
     </addColumn>
   </up>
   <down>
     <dropColumn>
       <tableName>users</tableName>
       <columns>
         <fieldname>age</fieldname>
         <datatype>int</datatype>
       </columns>
       <columns>
         <fieldname>nick</fieldname>
         <datatype>varchar</datatype>
       </columns>
     </dropColumn>
   </down>
 </Migration>)doc"},

    {"drop_column, a name without type",
     {"add", "drop_column", "users", "age", "nick:varchar(30)"},
     "",
     R"doc({
   "id": "20150217103000",
   "up": {
     "dropColumn": [
       {
         "tableName": "users",
         "columns": [
           {
             "fieldname": "age"
           },
           {
             "fieldname": "nick",
             "datatype": "varchar"
           }
         ]
       }
     ]
   },
   "down": {
     "addColumn": [
       {
         "tableName": "users",
         "columns": [
           {
             "fieldname": "age"
           },
           {
             "fieldname": "nick",
             "datatype": "varchar(30)"
           }
         ]
       }
     ]
   }
 })doc",
     R"doc( <Migration>
   <id>20150217103000</id>
   <up>
     <dropColumn>
       <tableName>users</tableName>
       <columns>
         <fieldname>age</fieldname>
       </columns>
       <columns>
         <fieldname>nick</fieldname>
         <datatype>varchar</datatype>
       </columns>
     </dropColumn>
   </up>
   <down>
     <addColumn>
       <tableName>users</tableName>
       <columns>
         <fieldname>age</fieldname>
       </columns>
       <columns>
         <fieldname>nick</fieldname>
         <datatype>varchar(30)</datatype>
       </columns>
     </addColumn>
   </down>
 </Migration>)doc"},

    {"drop_column, a lone comma",
     {"add", "dc", "users", ","},
     "",
     R"doc({
   "id": "20150217103000",
   "up": {
     "dropColumn": [
       {
         "tableName": "users"
       }
     ]
   },
   "down": {
     "addColumn": [
       {
         "tableName": "users",
         "columns": [
           {}
         ]
       }
     ]
   }
 })doc",
     R"doc( <Migration>
   <id>20150217103000</id>
   <up>
     <dropColumn>
       <tableName>users</tableName>
     </dropColumn>
   </up>
   <down>
     <addColumn>
       <tableName>users</tableName>
       <columns></columns>
     </addColumn>
   </down>
 </Migration>)doc"},

    {"add_index, a lone comma skipped",
     {"add", "add_index", "users", "email:varchar(100)", ",", "name"},
     "",
     R"doc({
   "id": "20150217103000",
   "up": {
     "addIndex": [
       {
         "tableName": "users",
         "columns": [
           {
             "fieldname": "email",
             "datatype": "varchar"
           },
           {
             "fieldname": "name"
           }
         ]
       }
     ]
   },
   "down": {
     "dropIndex": [
       {
         "tableName": "users",
         "columns": [
           {
             "fieldname": "email",
             "datatype": "varchar"
           },
           {
             "fieldname": "name"
           }
         ]
       }
     ]
   }
 })doc",
     R"doc( <Migration>
   <id>20150217103000</id>
   <up>
     <addIndex>
       <tableName>users</tableName>
       <columns>
         <fieldname>email</fieldname>
         <datatype>varchar</datatype>
       </columns>
       <columns>
         <fieldname>name</fieldname>
       </columns>
     </addIndex>
   </up>
   <down>
     <dropIndex>
       <tableName>users</tableName>
       <columns>
         <fieldname>email</fieldname>
         <datatype>varchar</datatype>
       </columns>
       <columns>
         <fieldname>name</fieldname>
       </columns>
     </dropIndex>
   </down>
 </Migration>)doc"},

    {"drop_index",
     {"add", "di", "users", "email"},
     "",
     R"doc({
   "id": "20150217103000",
   "up": {
     "dropIndex": [
       {
         "tableName": "users",
         "columns": [
           {
             "fieldname": "email"
           }
         ]
       }
     ]
   },
   "down": {
     "addIndex": [
       {
         "tableName": "users",
         "columns": [
           {
             "fieldname": "email"
           }
         ]
       }
     ]
   }
 })doc",
     R"doc( <Migration>
   <id>20150217103000</id>
   <up>
     <dropIndex>
       <tableName>users</tableName>
       <columns>
         <fieldname>email</fieldname>
       </columns>
     </dropIndex>
   </up>
   <down>
     <addIndex>
       <tableName>users</tableName>
       <columns>
         <fieldname>email</fieldname>
       </columns>
     </addIndex>
   </down>
 </Migration>)doc"},

    {"rename_table",
     {"add", "rename_table", "a", "b"},
     "",
     R"doc({
   "id": "20150217103000",
   "up": {
     "renameTable": [
       {
         "oldTableName": "a",
         "newTableName": "b"
       }
     ]
   },
   "down": {
     "renameTable": [
       {
         "oldTableName": "b",
         "newTableName": "a"
       }
     ]
   }
 })doc",
     R"doc( <Migration>
   <id>20150217103000</id>
   <up>
     <renameTable>
       <oldTableName>a</oldTableName>
       <newTableName>b</newTableName>
     </renameTable>
   </up>
   <down>
     <renameTable>
       <oldTableName>b</oldTableName>
       <newTableName>a</newTableName>
     </renameTable>
   </down>
 </Migration>)doc"},

    {"sql, up text only",
     {"add", "s", "ignored", "operands"},
     "CREATE TABLE t (a INT);\n",
     R"doc({
   "id": "20150217103000",
   "up": {
     "sql": "CREATE TABLE t (a INT);"
   },
   "down": {}
 })doc",
     R"doc( <Migration>
   <id>20150217103000</id>
   <up>
     <sql>CREATE TABLE t (a INT);</sql>
   </up>
   <down></down>
 </Migration>)doc"},
};

class GeneratorDocumentsTest : public GeneratorFixture {};

TEST_F(GeneratorDocumentsTest, EachSubActionInBothForms) {
  for (const DocumentCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Migration m = Document(c.args, c.input);
    EXPECT_EQ(EncodeJson(m), c.json);
    EXPECT_EQ(EncodeXml(m), c.xml);
  }
}

}  // namespace
}  // namespace quillfen
