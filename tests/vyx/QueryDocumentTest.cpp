// SPDX-License-Identifier: Apache-2.0
#include "VyxTestSupport.h"

#include <string>

namespace {

using vyx_test::ManagerPtr;
using vyx_test::SdkTest;

// Adds nothing to SdkTest; like Documents it gives a test a fresh manager and scene and serves to
// group the results by name.
class Queries : public SdkTest {};
class Documents : public SdkTest {};

TEST_F(Queries, UnionsOfClassQueriesAndTheirReferences) {
    KVyxQuery* textures = KVyxQueryClassId::Create(KVyxTexture::ClassId);
    KVyxQuery* lights = KVyxQueryClassId::Create(KVyxLight::ClassId);
    KVyxQuery* either = KVyxQueryOperator::Create(textures, 1, lights);
    KVyxQuery* both = KVyxQueryOperator::Create(textures, 0, lights);
    // Operation codes 0 and 1 build an operator, while 2 yields null. The failed call takes no
    // reference either: the count below is 3, one for the creator and one for each of the two
    // operators.
    EXPECT_EQ(KVyxQueryOperator::Create(textures, 2, lights), nullptr);
    EXPECT_EQ(textures->GetRefCount(), 3) << "each operator holds its sides";
    // The creator gives up its own references here, so from now on the two sides live only through
    // the operators that hold them.
    textures->Unref();
    lights->Unref();

    KVyxObject* texture = KVyxTexture::Create(scene, "texture");
    KVyxObject* light = KVyxLight::Create(scene, "light");
    KVyxObject* phong = KVyxSurfacePhong::Create(scene, "phong");
    EXPECT_TRUE(either->IsValid(texture));
    EXPECT_TRUE(either->IsValid(light));
    EXPECT_FALSE(either->IsValid(phong));
    // Operation 0 needs both sides to match, and a texture is not also a light. Operation 1 above
    // is content with one side.
    EXPECT_FALSE(both->IsValid(texture));
    EXPECT_FALSE(either->IsValid(nullptr));

    {
        // The block ends the life of both criteria, which hold the last references to the query
        // once the creator has let go. After the closing brace the query must not be used.
        KVyxCriteria criteria(either);
        EXPECT_EQ(either->GetRefCount(), 2);
        KVyxCriteria copy = criteria;
        EXPECT_EQ(either->GetRefCount(), 3);
        // The phong surface is filtered out, and matches are indexed in order of creation: texture
        // 0, light 1.
        EXPECT_EQ(scene->GetSrcObjectCount(copy), 2);
        EXPECT_EQ(scene->GetSrcObject(copy, 1), light);
        either->Unref();  // the creator's reference; the criteria keep theirs
        EXPECT_EQ(scene->GetSrcObject(criteria, 0), texture);
    }
    both->Unref();
    // A default criteria filters nothing, so it counts as many objects as the call without one.
    EXPECT_EQ(scene->GetSrcObjectCount(KVyxCriteria()), scene->GetSrcObjectCount());
    KVyxQuery* none = KVyxQueryOperator::Create(nullptr, 1, nullptr);
    EXPECT_FALSE(none->IsValid(texture)) << "a missing side matches nothing";
    none->Unref();
}

TEST_F(Documents, ReferencedDocumentsComeFromTheMembersReferences) {
    KVyxLibrary* first = KVyxLibrary::Create(manager.get(), "QUENLibrary");
    KVyxLibrary* second = KVyxLibrary::Create(manager.get(), "QUENLibrary");
    KVyxObject* fromSecond = KVyxTexture::Create(second, "b");
    KVyxObject* fromFirst = KVyxTexture::Create(first, "a");
    // The member order differs on purpose from the order in which the libraries were made, so the
    // result shows which of the two decides.
    KVyxTexture::Create(scene, "refers to second")->SetReferenceTo(fromSecond);
    KVyxTexture::Create(scene, "refers to first")->SetReferenceTo(fromFirst);
    // A second reference to the same library adds no entry, and the reference below to the scene's
    // own root node adds none either. Four references thus give two documents.
    KVyxTexture::Create(scene, "again")->SetReferenceTo(fromSecond);
    KVyxTexture::Create(scene, "to its own scene")->SetReferenceTo(scene->GetRootNode());

    KVyxArray<KVyxDocument*> documents;
    ASSERT_EQ(scene->GetReferencedDocuments(documents), 2);
    EXPECT_EQ(documents.GetAt(0), second) << "in the order of the members";
    EXPECT_EQ(documents.GetAt(1), first);
    EXPECT_EQ(documents.GetAt(2), nullptr);
    // Freeing leaves the array empty and reusable; freeing it again or passing null is accepted.
    KBaseArrayFree(documents);
    EXPECT_EQ(documents.GetCount(), 0);
    KBaseArrayFree(documents);
    KBaseArrayFree(nullptr);

    // Destroying the target ends both references to the second library, so only the first is left.
    // The library itself stays, hence three documents: the scene and two libraries.
    fromSecond->Destroy();
    EXPECT_EQ(scene->GetReferencedDocuments(documents), 1);
    EXPECT_EQ(manager->GetDocumentCount(), 3);
    EXPECT_EQ(manager->GetSrcObject(KVyxLibrary::ClassId, 1), second);
    EXPECT_EQ(manager->GetSrcObjectCount(KVyxCriteria::ObjectType(KVyxScene::ClassId)), 1);
}

TEST_F(Documents, DocumentInformationCarriesTheUrlAsAUri) {
    KVyxLibrary* library = KVyxLibrary::Create(manager.get(), "QUENLibrary");
    EXPECT_EQ(library->GetDocumentInfo(), nullptr);
    KVyxDocumentInfo* info = KVyxDocumentInfo::Create(manager.get(), "info");
    info->SetUrl("file:///C:/Program%20Files/Libs/assetlibrary_base.quenlib");
    library->SetDocumentInfo(info);
    ASSERT_EQ(library->GetDocumentInfo(), info);

    vyxURI url;
    ASSERT_TRUE(library->GetDocumentInfo()->Url.Get(&url, 24));
    // The slash before the drive letter goes away and %20 becomes a space.
    EXPECT_EQ(url.ConvertToFileName(), "C:/Program Files/Libs/assetlibrary_base.quenlib");
    EXPECT_EQ(info->FindProperty("Url").GetPropertyDataType(), DTXRefUri);

    KVyxDocumentInfo* replacement = KVyxDocumentInfo::Create(manager.get(), "other");
    // Setting new information takes the former one out of the library's members, and null leaves
    // the library without any.
    library->SetDocumentInfo(replacement);
    EXPECT_EQ(library->GetDocumentInfo(), replacement);
    EXPECT_FALSE(library->IsMember(info));
    library->SetDocumentInfo(nullptr);
    EXPECT_EQ(library->GetDocumentInfo(), nullptr);
}

TEST_F(Documents, UriTextsBecomeFileNames) {
    struct Case {
        const char* uri;
        const char* file;
    };
    // The scheme is matched without regard to case, a localhost host is dropped, an incomplete
    // escape such as %2 stays as written, and a text without a scheme passes through unchanged.
    const Case cases[] = {{"file:///data/assetlibrary_base.quenlib", "/data/assetlibrary_base.quenlib"},
                          {"FILE://localhost/x/y", "/x/y"},
                          {"file:relative/a%2", "relative/a%2"},
                          {"D:\\libs\\lib.quenlib", "D:\\libs\\lib.quenlib"},
                          {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(vyxURI(c.uri).ConvertToFileName(), c.file) << c.uri;
    vyxURI list;
    list.AddURI("first");
    list.AddURI("second");
    EXPECT_EQ(list.GetCount(), 2);
    // Only the first entry of a list becomes a file name.
    EXPECT_EQ(list.ConvertToFileName(), "first");
    EXPECT_EQ(list.GetURI(5), "");
}

TEST_F(Documents, UriListsResizeAndSetTextsInPlace) {
    vyxURI list;
    list.AddURI("kept");
    list.AddURI(KString(std::string(40, 'b')));
    list.Resize(3);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetURI(0), "kept");
    EXPECT_EQ(list.GetURI(1), std::string(40, 'b').c_str());
    EXPECT_EQ(list.GetURI(2), "") << "a new text is empty";

    list.SetURI(1, "short", 5);
    // The last argument is a length: 14 characters of this text are "textures/x.png", and the rest
    // is cut off.
    list.SetURI(2, "textures/x.png-and-more", 14);
    // A null text empties the entry whatever the length says. The two calls after it use indexes
    // outside 0 to 2 and change nothing.
    list.SetURI(0, nullptr, 3);
    list.SetURI(3, "outside", 7);
    list.SetURI(-1, "outside", 7);
    // The commas of the text list sit within the parentheses of the for, so the macro still sees
    // two arguments.
    EXPECT_EQ(list, [] {
        vyxURI expected;
        for (const char* text : {"", "short", "textures/x.png"}) expected.AddURI(text);
        return expected;
    }());

    list.Resize(1);
    EXPECT_EQ(list.GetCount(), 1);
    // A negative size acts like zero and empties the list.
    list.Resize(-2);
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(Documents, SceneHasARootNodeThatGoesWithIt) {
    KVyxNode* root = scene->GetRootNode();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "RootNode");
    EXPECT_EQ(root->GetDocument(), scene);
    EXPECT_EQ(root->GetScene(), scene);
    // The scene must forget a destroyed root, otherwise GetRootNode would return a dangling
    // pointer.
    root->Destroy();
    EXPECT_EQ(scene->GetRootNode(), nullptr);
}

}  // namespace
